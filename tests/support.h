// Test support: a window-sized surface and plain reference escape counts.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "norvale.h"
#include "surface.h"

// Pixels no drawing of the program paints.
const uint32_t SENTINEL = 0x123456;

// A software surface laid out as the window: 1322 x 600, 0x00RRGGBB.
struct Surface {
    SDL_Surface* surface;
    Surface()
    {
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WEIGHT, SCREEN_HEIGHT, 32, 0xFF0000,
                                       0x00FF00, 0x0000FF, 0);
        SDL_FillRect(surface, nullptr, SENTINEL);
    }
    ~Surface() { SDL_FreeSurface(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    uint32_t at(int x, int y) const { return Pixel(surface, x, y); }
};

// The escape counts, iterated the plainest way in doubles.
inline int Reference_count(double zr, double zi, double cr, double ci, int limit, double bound)
{
    for (int k = 0; k < limit; ++k) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        if (zr * zr + zi * zi > bound)
            return k;
    }
    return limit;
}

inline int Reference_Julia_count(int i, int j, double cr, double ci)
{
    return Reference_count(-2.1 + i * (4.2 / 600), 2.1 - j * (4.2 / 600), cr, ci, 500, 100.0);
}

// The c of pixel (x, y) of the Mandelbrot pane.
inline double Reference_re(int x)
{
    return -2.0 + x * (3.0 / 720);
}

inline double Reference_im(int y)
{
    return 1.25 - y * (2.5 / 600);
}

inline int Reference_Mandelbrot_count(int x, int y)
{
    return Reference_count(0.0, 0.0, Reference_re(x), Reference_im(y), 2000, 4.0);
}

inline uint32_t Reference_color(int k, int limit)
{
    return k == limit ? 0u : (uint32_t)Get_color(k);
}

// The panes as a plain loop paints them, pixel by pixel, clipped to the window.
inline void Reference_pixel(Surface& s, int x, int y, uint32_t color)
{
    if (0 <= x && x < SCREEN_WEIGHT && 0 <= y && y < SCREEN_HEIGHT)
        ((uint32_t*)((uint8_t*)s.surface->pixels + y * s.surface->pitch))[x] = color;
}

inline void Reference_Mandelbrot_point(Surface& s, int x, int y)
{
    Reference_pixel(s, x, y, Reference_color(Reference_Mandelbrot_count(x, y), 2000));
}

inline void Reference_Julia_pane(Surface& s, double cr, double ci)
{
    for (int i = 0; i < 600; ++i)
        for (int j = 0; j < 600; ++j)
            Reference_pixel(s, 722 + i, j, Reference_color(Reference_Julia_count(i, j, cr, ci), 500));
}
