// norvale: the Mandelbrot set beside the Julia set of a point walking to its boundary.
#include "norvale.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---- Named constants -------------------------------------------------------

extern const int MANDELBROT_WEIGHT = 720;
extern const int BOUNDARY_WEIGHT = 2;
extern const int JULIA_WEIGHT = 600;
extern const int SCREEN_HEIGHT = 600;
extern const int SCREEN_WEIGHT = MANDELBROT_WEIGHT + BOUNDARY_WEIGHT + JULIA_WEIGHT;

extern const int MANDELBROT_NUM_ITERATIONS = 2000;
extern const int JULIA_NUM_ITERATIONS = 500;

extern const double MANDELBROT_RE_MIN = -2.0;
extern const double MANDELBROT_RE_MAX = 1.0;
extern const double MANDELBROT_IM_MIN = -1.25;
extern const double MANDELBROT_IM_MAX = 1.25;
extern const double MANDELBROT_RE_STEP = (MANDELBROT_RE_MAX - MANDELBROT_RE_MIN) / MANDELBROT_WEIGHT;
extern const double MANDELBROT_IM_STEP = (MANDELBROT_IM_MAX - MANDELBROT_IM_MIN) / SCREEN_HEIGHT;

extern const double JULIA_RE_MIN = -2.1;
extern const double JULIA_RE_MAX = 2.1;
extern const double JULIA_IM_MIN = -2.1;
extern const double JULIA_IM_MAX = 2.1;

extern const double CENTER_RE = 0.96;
extern const double CENTER_IM = 0.0;
extern const double MIN_RE = -2.0;
extern const double MAX_RE = 1.0;
extern const double MIN_IM = -1.25;
extern const double MAX_IM = 1.25;

extern const int MAX_WALK_STEPS = 350;
// A step of escape count 0 is infinite and cannot become an int; a move this
// long leaves the region whatever the walk's direction.
extern const int MAX_STEP_LENGTH = SCREEN_WEIGHT + SCREEN_HEIGHT;

static const double JULIA_RE_STEP = (JULIA_RE_MAX - JULIA_RE_MIN) / JULIA_WEIGHT;
static const double JULIA_IM_STEP = (JULIA_IM_MAX - JULIA_IM_MIN) / SCREEN_HEIGHT;

static const char CAPTION[] =
    "Множества Жюлиа для точек, стремящихся к границе множества Мандельброта";

// The desktop entry's id.
static const char APP_ID[] = "org.example.norvale";

// Room the desktop takes around the window, in pixels: the window manager's
// frame and title bar, and the desktop's panels.
const int DESKTOP_MARGIN_WEIGHT = 32;
const int DESKTOP_MARGIN_HEIGHT = 100;

// ---- Colours, plane mapping and plain drawings ------------------------------

int RGB_to_color(int r, int g, int b)
{
    return ((r * 256) + g) * 256 + b;
}

int Grey(int v)
{
    return RGB_to_color(v, v, v);
}

double MANDELBROT_Re(int x)
{
    return x * MANDELBROT_RE_STEP + MANDELBROT_RE_MIN;
}

double MANDELBROT_Im(int y)
{
    return MANDELBROT_IM_MAX - y * MANDELBROT_IM_STEP;
}

int MANDELBROT_x(double re)
{
    return (int)((re - MANDELBROT_RE_MIN) / MANDELBROT_RE_STEP);
}

int MANDELBROT_y(double im)
{
    return (int)((MANDELBROT_IM_MAX - im) / MANDELBROT_IM_STEP);
}

// A colour as a pixel of the surface: 0x00RRGGBB as it is, on the surface
// of almost every display. Classic SDL on a 30-bit display gives a surface of
// 10 bits a channel (which SDL_MapRGB cannot scale to): there each channel is
// scaled into its own bits.
static Uint32 Pixel_value(const SDL_PixelFormat* format, int color)
{
    if (format->Rmask == 0xFF0000 && format->Gmask == 0x00FF00 && format->Bmask == 0x0000FF)
        return (Uint32)color;
    const Uint32 masks[] = {format->Rmask, format->Gmask, format->Bmask};
    Uint32 pixel = 0;
    for (int c = 0; c < 3; ++c) {
        Uint32 value = (Uint32)color >> (16 - 8 * c) & 0xFF;
        int shift = masks[c] ? __builtin_ctz(masks[c]) : 0;
        pixel |= (value * (masks[c] >> shift) + 127) / 255 << shift;
    }
    return pixel;
}

static void Fill(SDL_Surface* screen, int x, int y, int w, int h, int color)
{
    SDL_Rect rect;
    rect.x = (Sint16)x;
    rect.y = (Sint16)y;
    rect.w = (Uint16)w;
    rect.h = (Uint16)h;
    SDL_FillRect(screen, &rect, Pixel_value(screen->format, color));
}

void Draw_boundary_between_sets(SDL_Surface* screen)
{
    Fill(screen, MANDELBROT_WEIGHT, 0, BOUNDARY_WEIGHT, SCREEN_HEIGHT, Grey(255));
}

void Draw_boundary(SDL_Surface* screen, int left, int right, int top, int bottom, int color)
{
    Fill(screen, left, top, 1, bottom - top + 1, color);
    Fill(screen, right, top, 1, bottom - top + 1, color);
    Fill(screen, left, top, right - left + 1, 1, color);
    Fill(screen, left, bottom, right - left + 1, 1, color);
}

// ---- Escape-time panes ------------------------------------------------------

int Get_color(int k)
{
    int a = (20 * k) % 1021;
    if (a <= 255)
        return RGB_to_color(a, a, 255);
    if (a <= 510)
        return RGB_to_color(255, 255, 510 - a);
    if (a <= 765)
        return RGB_to_color(765 - a, 765 - a, 0);
    return RGB_to_color(0, 0, a - 765);
}

// ---- The escape-count kernel --------------------------------------------------
//
// Go_out gives the escape counts of many orbits, z -> z² + c, each from its
// own z and c: the iteration on which |z|² first exceeds the bound, or the
// limit if it never does. Each count is the one a lone loop in plain double
// arithmetic gives; it only comes sooner:
// - Each orbit first runs alone for FIRST_ALONE iterations, which is all most
//   orbits of a light pane need.
// - The rest are iterated LANES at once, in plain four-wide vectors that the
//   compiler maps onto SIMD registers, operation for operation as alone.
// - Every CHECK_EVERY iterations each lane is checked: a lane whose orbit is
//   done hands in its count and starts the next orbit, so that no lane idles
//   while another still iterates.
// - An orbit that can be shown never to escape is done with the limit at once
//   (below: Orbits that never escape).
typedef double Vector __attribute__((vector_size(4 * sizeof(double))));
typedef long long Vector_flags __attribute__((vector_size(4 * sizeof(long long))));  // -1 where true
typedef unsigned long long Vector_counts __attribute__((vector_size(4 * sizeof(long long))));
const int GROUPS = 4;
const int LANES = 4 * GROUPS;
const int CHECK_EVERY = 20;
const int FIRST_ALONE = 10;

// One iteration, alike for a lone orbit (double) and for four lanes
// (Vector). The build turns off floating-point contraction
// (-ffp-contract=off): a fused multiply-add, which GCC makes by default where
// the processor has one (arm64; x86-64 with FMA), rounds once where the plain
// loop rounds twice, and near an escape test that changes a count.
template <typename T>
static inline void Iterate(T& zr, T& zi, T& zr2, T& zi2, const T& cr, const T& ci)
{
    zi = 2 * zr * zi + ci;
    zr = zr2 - zi2 + cr;
    zr2 = zr * zr;
    zi2 = zi * zi;
}

// Iterates a lone orbit at most n times: the iteration on which it escapes, or n.
static int Iterations_to_escape(double& zr, double& zi, double& zr2, double& zi2, double cr, double ci, int n,
                                double bound)
{
    int k = 0;
    for (; k < n; ++k) {
        Iterate(zr, zi, zr2, zi2, cr, ci);
        if (zr2 + zi2 > bound)
            break;
    }
    return k;
}

// ---- Orbits that never escape -------------------------------------------------
//
// Two shortcuts give an orbit the limit before it is reached, each only where
// that is certain:
// - A cycle: an orbit that comes back exactly to a point it has been at
//   repeats itself from there on. Each lane keeps its orbit's point at
//   doubling ages (10, 20, 40, 80, ...: Keep_at_doubling_ages) and compares it
//   with its point at every check, so any cycle is found within twice the
//   age at which it began.
// - A trap: a disk about an attracting point or cycle of c that the orbit
//   never leaves once inside, far within any escape radius (Trap_of).

// Disks about a and b that an orbit of c never leaves once inside one; the
// squared radius t2 is negative where none is known.
struct Trap {
    std::complex<double> c, a, b;
    double t2;
};

static Trap Trap_of(std::complex<double> c)
{
    // Where |c| ≤ 1/4: inside |z| ≤ 1/2, |z² + c| ≤ |z|² + |c| ≤ 1/2.
    if (std::norm(c) <= 0.0625)
        return {c, 0.0, 0.0, 0.25};
    // In the main cardioid the fixed point f = (1 - sqrt(1 - 4c)) / 2 attracts:
    // |z² + c - f| = |z - f| |z + f| ≤ (1 + 2|f|) / 2 · |z - f| while |z - f| ≤
    // r = (1 - 2|f|) / 2. Testing for a quarter of r leaves room for rounding.
    std::complex<double> f = (1.0 - std::sqrt(1.0 - 4.0 * c)) / 2.0;
    double r = (1.0 - 2.0 * std::abs(f)) / 2.0;
    if (r >= 1e-6)
        return {c, f, f, r * r / 16.0};
    // In the period-2 bulb the cycle a, b = (-1 ± sqrt(-3 - 4c)) / 2 attracts,
    // with multiplier λ = 4ab = 4(c + 1). Two steps from |z - a| = d ≤ r ≤ 1
    // end within d (d + 2|a|) (d (d + 2|a|) + 2|b|) ≤ d (|λ| + d (m + (1 + m)²))
    // of a, m being 2 max(|a|, |b|); this r makes that at most d (1 + |λ|) / 2.
    std::complex<double> s = std::sqrt(-3.0 - 4.0 * c), a = (-1.0 + s) / 2.0, b = (-1.0 - s) / 2.0;
    double m = 2.0 * std::max(std::abs(a), std::abs(b));
    r = (1.0 - 4.0 * std::abs(c + 1.0)) / (2.0 * (m + (1.0 + m) * (1.0 + m)));
    if (r >= 1e-6)
        return {c, a, b, r * r / 16.0};
    return {c, 0.0, 0.0, -1.0};
}

// ---- The lanes -----------------------------------------------------------------

// Four orbits, one to a lane, as they are iterated.
struct Orbits {
    Vector zr, zi, cr, ci, zr2, zi2;
};

// What the checks know of four lanes besides their orbits.
struct Lane_records {
    Vector kept_r, kept_i;         // a point each orbit has been at
    Vector_counts age, keep_at;    // iterations done; the age at which the next point is kept
    Vector ar, ai, br, bi, t2;     // each orbit's trap
    Vector_flags idle;             // -1 where the lane has no orbit
};

// All the lanes, and the orbits to come.
struct Lanes {
    Orbits orbits[GROUPS], at_block_start[GROUPS];
    Lane_records records[GROUPS];
    int orbit[LANES];  // the orbit each lane holds, or -1
    int next;          // the next orbit to start
    Trap trap;         // of the last c, which the next orbit often shares
};

static bool Any(const Vector_flags& f)
{
    return (f[0] | f[1]) | (f[2] | f[3]);
}

// Keeps each orbit's point where its age has reached keep_at, and doubles keep_at there.
static inline void Keep_at_doubling_ages(const Orbits& o, Lane_records& r)
{
    Vector_flags keep = r.age >= r.keep_at;
    r.kept_r = keep ? o.zr : r.kept_r;
    r.kept_i = keep ? o.zi : r.kept_i;
    r.keep_at += r.keep_at & (Vector_counts)keep;
}

// Which of four lanes are done (and which escaped): their orbits escaped in the block before,
// came back to their kept point, fell into their trap or reached the limit;
// or the lanes are idle. Past the bound an orbit only grows, to inf and then
// NaN, as |z² + c| ≥ |z|² - |c| > |z| there: in the Julia pane |z| > 10 and
// |c| < 3; in the Mandelbrot pane |z| > 2 and |c| ≤ 2, since with |c| > 2 the
// first iterate escapes. So a check sees every escape of the block before.
static inline void Check(const Orbits& o, const Lane_records& r, int limit, double bound, Vector_flags& done,
                         Vector_flags& escaped)
{
    escaped = ~(o.zr2 + o.zi2 <= bound);
    Vector_flags cycled = (o.zr == r.kept_r) & (o.zi == r.kept_i);
    Vector ar = o.zr - r.ar, ai = o.zi - r.ai, br = o.zr - r.br, bi = o.zi - r.bi;
    Vector_flags trapped = (ar * ar + ai * ai <= r.t2) | (br * br + bi * bi <= r.t2);
    done = escaped | cycled | trapped | (r.age >= (unsigned)limit) | r.idle;
}

// Hands in the count of the orbit of lane m of group g, done, and leaves the
// lane idle. An orbit that escaped is iterated again alone from the block's
// start, for the iteration it escaped on.
static inline void Finish_lane(Lanes& l, int g, int m, bool escaped, int limit, double bound, int* counts)
{
    int& orbit = l.orbit[4 * g + m];
    if (orbit >= 0 && escaped) {
        const Orbits& b = l.at_block_start[g];
        double zr = b.zr[m], zi = b.zi[m], zr2 = b.zr2[m], zi2 = b.zi2[m];
        int k = Iterations_to_escape(zr, zi, zr2, zi2, b.cr[m], b.ci[m], CHECK_EVERY, bound);
        counts[orbit] = std::min((int)l.records[g].age[m] - CHECK_EVERY + k, limit);
    } else if (orbit >= 0) {
        counts[orbit] = limit;
    }
    orbit = -1;
    l.records[g].idle[m] = -1;
}

// Starts the next orbits in idle lane m of group g: each alone first, then,
// if it has not escaped yet, in the lane; whether one took the lane.
static inline bool Start_lane(Lanes& l, int g, int m, int n, const double* zr0, const double* zi0,
                              const double* cr0, const double* ci0, int limit, double bound, int* counts)
{
    while (l.next < n) {
        int p = l.next++;
        double zr = zr0[p], zi = zi0[p], zr2 = zr * zr, zi2 = zi * zi;
        int k = Iterations_to_escape(zr, zi, zr2, zi2, cr0[p], ci0[p], std::min(FIRST_ALONE, limit), bound);
        if (k < FIRST_ALONE) {
            counts[p] = k;
            continue;
        }
        if (l.trap.c != std::complex<double>(cr0[p], ci0[p]))
            l.trap = Trap_of({cr0[p], ci0[p]});
        Orbits& o = l.orbits[g];
        Lane_records& r = l.records[g];
        r.ar[m] = l.trap.a.real(), r.ai[m] = l.trap.a.imag(), r.t2[m] = l.trap.t2;
        r.br[m] = l.trap.b.real(), r.bi[m] = l.trap.b.imag();
        o.zr[m] = zr, o.zi[m] = zi, o.cr[m] = cr0[p], o.ci[m] = ci0[p];
        o.zr2[m] = zr2, o.zi2[m] = zi2;
        r.idle[m] = 0;
        r.kept_r[m] = r.kept_i[m] = NAN;  // equal to nothing
        r.age[m] = r.keep_at[m] = FIRST_ALONE;
        l.orbit[4 * g + m] = p;
        return true;
    }
    return false;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target_clones("avx2", "default")))
#endif
static void Go_out(int n, const double* zr0, const double* zi0, const double* cr0, const double* ci0,
                   int limit, double bound, int* counts)
{
    Lanes l = {};
    l.trap = {NAN, 0.0, 0.0, -1.0};
    for (int lane = 0; lane < LANES; ++lane) {
        l.records[lane / 4].idle[lane % 4] = -1;
        l.orbit[lane] = -1;
    }
    for (;;) {
        bool busy = false;
        for (int g = 0; g < GROUPS; ++g) {
            Vector_flags done, escaped;
            Check(l.orbits[g], l.records[g], limit, bound, done, escaped);
            Keep_at_doubling_ages(l.orbits[g], l.records[g]);
            busy = busy || Any(~done);
            if (!Any(done) || (l.next == n && !Any(done & ~l.records[g].idle)))
                continue;
            for (int m = 0; m < 4; ++m) {
                if (!done[m])
                    continue;
                Finish_lane(l, g, m, escaped[m], limit, bound, counts);
                busy = Start_lane(l, g, m, n, zr0, zi0, cr0, ci0, limit, bound, counts) || busy;
            }
        }
        if (!busy)
            return;
        // A block of iterations, in a copy the compiler keeps in registers.
        Orbits iterated[GROUPS];
        for (int g = 0; g < GROUPS; ++g)
            l.at_block_start[g] = iterated[g] = l.orbits[g];
        for (int k = 0; k < CHECK_EVERY; ++k)
#pragma GCC unroll GROUPS
            for (int g = 0; g < GROUPS; ++g)
                Iterate(iterated[g].zr, iterated[g].zi, iterated[g].zr2, iterated[g].zi2, iterated[g].cr,
                        iterated[g].ci);
        for (int g = 0; g < GROUPS; ++g) {
            l.orbits[g] = iterated[g];
            l.records[g].age += CHECK_EVERY;
        }
    }
}

static int Escape_color(int k, int limit)
{
    return k == limit ? Grey(0) : Get_color(k);
}

// The escape counts of n pixels of column x of the Mandelbrot pane, from row y0 down.
static void Go_out_of_Mandelbrot_column(int x, int y0, int n, int* counts)
{
    double zero[SCREEN_HEIGHT] = {}, cr[SCREEN_HEIGHT], ci[SCREEN_HEIGHT];
    for (int p = 0; p < n; ++p) {
        cr[p] = MANDELBROT_Re(x);
        ci[p] = MANDELBROT_Im(y0 + p);
    }
    Go_out(n, zero, zero, cr, ci, MANDELBROT_NUM_ITERATIONS, 4.0, counts);
}

int Go_out_of_Mandelbrot_set(int x, int y)
{
    int k;
    Go_out_of_Mandelbrot_column(x, y, 1, &k);
    return k;
}

void Draw_Mandelbrot_point(SDL_Surface* screen, int x, int y)
{
    Fill(screen, x, y, 1, 1, Escape_color(Go_out_of_Mandelbrot_set(x, y), MANDELBROT_NUM_ITERATIONS));
}

// Each column's counts come first, then its pixels are painted top to bottom.
void Draw_Mandelbrot_set(SDL_Surface* screen)
{
    int counts[SCREEN_HEIGHT];
    for (int x = 0; x < MANDELBROT_WEIGHT; ++x) {
        Go_out_of_Mandelbrot_column(x, 0, SCREEN_HEIGHT, counts);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            Fill(screen, x, y, 1, 1, Escape_color(counts[y], MANDELBROT_NUM_ITERATIONS));
    }
}

void Draw_Julia_set(SDL_Surface* screen, double cr, double ci)
{
    double zr[SCREEN_HEIGHT], zi[SCREEN_HEIGHT], crs[SCREEN_HEIGHT], cis[SCREEN_HEIGHT];
    int counts[SCREEN_HEIGHT];
    for (int j = 0; j < SCREEN_HEIGHT; ++j) {
        zi[j] = JULIA_IM_MAX - j * JULIA_IM_STEP;
        crs[j] = cr;
        cis[j] = ci;
    }
    for (int i = 0; i < JULIA_WEIGHT; ++i) {
        for (int j = 0; j < SCREEN_HEIGHT; ++j)
            zr[j] = i * JULIA_RE_STEP + JULIA_RE_MIN;
        Go_out(SCREEN_HEIGHT, zr, zi, crs, cis, JULIA_NUM_ITERATIONS, 10.0 * 10.0, counts);
        for (int j = 0; j < SCREEN_HEIGHT; ++j)
            Fill(screen, MANDELBROT_WEIGHT + BOUNDARY_WEIGHT + i, j, 1, 1,
                 Escape_color(counts[j], JULIA_NUM_ITERATIONS));
    }
}

// ---- The walk's rules -------------------------------------------------------

double angle = -1.0;

// A random number from 0 to 1 inclusive.
static double Get_random_number()
{
    return rand() / 2147483647.0;
}

double Get_step(int k)
{
    double step;
    if (k == MANDELBROT_NUM_ITERATIONS) {
        step = 2.0 + 12.0 * Get_random_number();
    } else {
        step = 24.0 / k;
        if (step < 2.0)
            step = 2.0;
    }
    printf("k = %d --> %f\n", k, step);
    return step;
}

int Get_pause_time(int k)
{
    int p = 80 * k;
    if (k == MANDELBROT_NUM_ITERATIONS)
        p = 20;
    if (p > 640)
        p = 640;
    return p;
}

int Truncate_step(double step)
{
    return step < MAX_STEP_LENGTH ? (int)step : MAX_STEP_LENGTH;
}

// ---- The program ------------------------------------------------------------

// How long the quit wait rests between polls that find nothing: idle, yet a
// close still ends the program at once to the eye.
const Uint32 QUIT_WAIT_REST_MS = 50;

// The walk's pauses are taken in slices this long (every pause is a multiple
// of it), with the display's traffic handled between them.
const Uint32 PAUSE_SLICE_MS = 20;

// Set by the filter (below) when the window is shown again after being
// hidden. The library calls the filter on the program's one thread, while it
// handles the display's traffic (SDL_PumpEvents, SDL_PollEvent).
static bool exposed = false;

// Nothing reads the library's queue (128 events) before the walk is over, and
// then only a close matters: letting nothing else in keeps a backlog of pointer
// and key events from crowding a close out. Setting a filter empties the queue,
// so it is set first, before the window exists.
static int Only_quit(const SDL_Event* event)
{
    if (event->type == SDL_VIDEOEXPOSE)
        exposed = true;
    return event->type == SDL_QUIT;
}

// The program's own connection to the Wayland compositor the window is on,
// or -1. The library takes a lost Wayland display for a close, which waits
// for the end of the walk, walked unseen, or crashes at a later present;
// this connection hangs up when the compositor goes, and is looked at before
// each library call that can touch the display. A compositor that goes
// between a check and the call is seen at the next check: the library
// crashes only at a call after the one in which it met the loss. Where GTK
// draws the window's title bar (libdecor's plugin, on GNOME), it reads the
// display within the library's calls too, and meeting the loss there ends
// the program itself, as cleanly, in a line of its own. The connection asks
// nothing, so the compositor never has anything for it to read, nor a
// reason to drop it.
static int compositor = -1;

// Ends the program, with one line, where the compositor has gone. The trace
// is written a line at a time; exit's clean-up would take the libraries back
// to the dead display.
static void Check_display()
{
    if (compositor < 0)
        return;
    char unasked[64];
    ssize_t got = recv(compositor, unasked, sizeof unasked, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        static const char message[] = "norvale: the display went away\n";
        (void)!write(2, message, sizeof message - 1);
        _exit(1);
    }
}

// The display's traffic is handled after everything the walk shows and in
// its pauses, by one rule: desktops ping a window (EWMH _NET_WM_PING) and
// offer to kill it when no answer comes within about 5 s, and the library
// answers while it handles the traffic; this takes nothing out of the queue,
// and the filter lets only a close into it, which then waits there for the
// quit wait.
static void Handle_display_traffic()
{
    Check_display();
    SDL_PumpEvents();
}

static void Show(SDL_Surface* screen)
{
    Check_display();
    SDL_Flip(screen);
    Handle_display_traffic();
}

// Shows only what changed, clipped to the window: a flip sends all 3 MB of
// it, which over a network (ssh -X) takes most of a step.
static void Show_area(SDL_Surface* screen, int x, int y, int w, int h)
{
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, screen->w), y1 = std::min(y + h, screen->h);
    Check_display();
    SDL_UpdateRect(screen, x0, y0, (Uint32)(x1 - x0), (Uint32)(y1 - y0));
    Handle_display_traffic();
}

static void Pause(Uint32 ms)
{
    for (Uint32 done = 0; done < ms; done += PAUSE_SLICE_MS) {
        Check_display();
        SDL_Delay(std::min(PAUSE_SLICE_MS, ms - done));
        Handle_display_traffic();
    }
}

static bool Is_set(const char* name)
{
    const char* value = getenv(name);
    return value && *value;
}

// The library makes SIGINT and SIGTERM a close, which waits for the end of
// the walk. A second one ends the program at once, by the signal's default
// action, as a user at a terminal, a logout or a shutdown expect.
const int CLOSING_SIGNALS[] = {SIGINT, SIGTERM};
static void (*library_handler[NSIG])(int);

static void Close_on_signal(int signal_number)
{
    library_handler[signal_number](signal_number);
    // Only those taken over: one ignored from the start (a background job's
    // SIGINT) stays ignored.
    for (int s : CLOSING_SIGNALS)
        if (library_handler[s])
            signal(s, SIG_DFL);
}

static void Take_over_closing_signals()
{
    for (int s : CLOSING_SIGNALS) {
        struct sigaction action;
        sigaction(s, nullptr, &action);
        // Left alone where the library has no handler, or was told to
        // ignore the signal.
        if ((action.sa_flags & SA_SIGINFO) || action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)
            continue;
        library_handler[s] = action.sa_handler;
        action.sa_handler = Close_on_signal;
        sigaction(s, &action, nullptr);
    }
}

static void Prepare_process()
{
    // A closed standard stream would lend its number to the display
    // connection, and the trace would then be written into it.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", O_RDWR);
    // The trace is read while the walk runs (a pipe, tee): a line per write,
    // and a reader that goes away does not end the walk.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
}

// The settings the program gives the library, in its environment: each only
// where the user has not given it, and all taken back when the window does
// not open, before the next video driver is tried.
const int MAX_SETTINGS = 8;
static const char* settings_given[MAX_SETTINGS];
static int settings_count = 0;

static void Give_setting(const char* name, const char* value)
{
    if (Is_set(name) || settings_count == MAX_SETTINGS)
        return;
    setenv(name, value, 1);
    settings_given[settings_count++] = name;
}

static void Take_back_settings()
{
    while (settings_count > 0)
        unsetenv(settings_given[--settings_count]);
}

// A connection of the program's own to the Wayland compositor the library
// connects to, or -1. A socket handed over in WAYLAND_SOCKET is the
// library's alone: it can be used only once.
static int Connect_to_compositor()
{
    const char* display = getenv("WAYLAND_DISPLAY");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (Is_set("WAYLAND_SOCKET") || !Is_set("WAYLAND_DISPLAY") || (display[0] != '/' && !Is_set("XDG_RUNTIME_DIR")))
        return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    size_t length = display[0] == '/'
                        ? (size_t)snprintf(address.sun_path, sizeof address.sun_path, "%s", display)
                        : (size_t)snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime, display);
    int fd = length < sizeof address.sun_path ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd >= 0 && connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// How long the compositor may take to say what it offers; a compositor that
// says nothing by then is taken for one that draws no title bars.
const int COMPOSITOR_ANSWER_MS = 1000;

// Asked on a connection of its own, in the protocol's own words: wl_display
// (object 1) get_registry (request 1) as object 2, then sync (request 0) as
// object 3, whose event comes after the registry's global events (event 0:
// a number, then the interface's name as a length and its bytes). A message
// is at most 4096 bytes; anything else is not a compositor's.
bool Compositor_draws_title_bars(int connection)
{
    const uint32_t requests[] = {1, 12 << 16 | 1, 2, 1, 12 << 16 | 0, 3};
    if (write(connection, requests, sizeof requests) != (ssize_t)sizeof requests)
        return false;
    static const char wanted[] = "zxdg_decoration_manager_v1";
    char events[4096];
    size_t held = 0;
    bool offered = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(COMPOSITOR_ANSWER_MS);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable = {connection, POLLIN, 0};
        ssize_t got = left.count() > 0 && poll(&readable, 1, (int)left.count()) > 0
                          ? read(connection, events + held, sizeof events - held)
                          : 0;
        if (got <= 0)
            return false;
        held += (size_t)got;
        size_t at = 0;
        for (uint32_t header[2]; held - at >= 8; at += header[1] >> 16) {
            memcpy(header, events + at, 8);
            uint32_t size = header[1] >> 16, length = 0;
            if (size < 8 || size > sizeof events)
                return false;
            if (size > held - at)
                break;
            if (header[0] == 3)
                return offered;
            if (header[0] == 2 && (header[1] & 0xFFFF) == 0 && size >= 16)
                memcpy(&length, events + at + 12, 4);
            offered |= length == sizeof wanted && length <= size - 16 && memcmp(events + at + 16, wanted, length) == 0;
        }
        memmove(events, events + at, held - at);
        held -= at;
    }
}

static bool Compositor_offers_title_bars()
{
    int connection = Connect_to_compositor();
    bool offered = connection >= 0 && Compositor_draws_title_bars(connection);
    if (connection >= 0)
        close(connection);
    return offered;
}

// Whether libdecor, through which SDL draws a Wayland window's title bar
// where the compositor does not, has a plugin to draw it with: a library in
// LIBDECOR_PLUGIN_DIR, else in libdecor/plugins-1 beside libdecor's own.
static bool Libdecor_has_a_plugin()
{
    char folder[4096] = "";
    if (Is_set("LIBDECOR_PLUGIN_DIR")) {
        snprintf(folder, sizeof folder, "%s", getenv("LIBDECOR_PLUGIN_DIR"));
    } else if (void* libdecor = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        link_map* map;
        if (dlinfo(libdecor, RTLD_DI_LINKMAP, &map) == 0 && strrchr(map->l_name, '/'))
            snprintf(folder, sizeof folder, "%.*s/libdecor/plugins-1",
                     (int)(strrchr(map->l_name, '/') - map->l_name), map->l_name);
        dlclose(libdecor);
    }
    DIR* plugins = *folder ? opendir(folder) : nullptr;
    bool found = false;
    for (dirent* entry; plugins && !found && (entry = readdir(plugins));)
        found = strstr(entry->d_name, ".so") != nullptr;
    if (plugins)
        closedir(plugins);
    return found;
}

// The video drivers to open the window with, in turn: the user's choice
// alone; else Wayland where the session has it and the window gets a title
// bar there, as SDL3's own programs do (classic SDL has no Wayland and fails
// at once), then X11 (XWayland included, whose windows GNOME gives a title
// bar), then Wayland with no title bar, rather than no window. Left to
// choose, both SDL 1.2s would take X11 first, and with no display at all
// classic SDL would draw on the terminal in text.
static int Video_drivers(const char* drivers[2])
{
    if (Is_set("SDL_VIDEODRIVER")) {
        drivers[0] = getenv("SDL_VIDEODRIVER");
        return 1;
    }
    int n = 0;
    bool wayland = Is_set("WAYLAND_DISPLAY");
    bool title_bar = wayland && (Libdecor_has_a_plugin() || Compositor_offers_title_bars());
    if (title_bar)
        drivers[n++] = "wayland";
    if (Is_set("DISPLAY") || !wayland)
        drivers[n++] = "x11";
    if (wayland && !title_bar)
        drivers[n++] = "wayland";
    return n;
}

// How the window is shown: n screen pixels to a window pixel, across and
// down, n whole, so that no pixel is smoothed; the largest n for which the
// window and its frame fit the desktop, and at most the desktop's scale (2 at
// 200 %), so that it looks as large as on an unscaled screen. sdl12-compat
// (from 1.2.56 on) shows the window at SDL12COMPAT_WINDOW_SCALING times its
// size, in the desktop's units, each truncated; SDL then gives it a buffer
// of that size times the scale in screen pixels, rounded to the nearest, a
// half up. The size asked for is the smallest whose buffer holds n × 1322
// by n × 600 (a screen pixel more where the rounding makes it so), the scale
// taken in 120ths, as desktops give fractional scales. Where not even n = 1
// fits (a laptop scaled to 150 % or 200 % offers an X program 1280 pixels
// across), the window is shown smaller, but whole.
double Window_scaling(int desktop_w, int desktop_h, double scale)
{
    double fit = std::min((double)(desktop_w - DESKTOP_MARGIN_WEIGHT) / SCREEN_WEIGHT,
                          (double)(desktop_h - DESKTOP_MARGIN_HEIGHT) / SCREEN_HEIGHT);
    int k = (int)std::lround(scale * 120), n = (int)std::min(k / 120.0, fit * k / 120.0);
    if (n < 1)
        return std::floor(fit * 1e4) / 1e4;
    auto units = [&](int pixels) { return (120 * n * pixels - 60 + k - 1) / k; };
    int w = units(SCREEN_WEIGHT), h = units(SCREEN_HEIGHT);
    if (w == SCREEN_WEIGHT && h == SCREEN_HEIGHT)
        return 1.0;
    // A little over, so that the library's truncation gives at least w and h.
    return std::ceil((std::max((double)w / SCREEN_WEIGHT, (double)h / SCREEN_HEIGHT) + 1e-5) * 1e4) / 1e4;
}

// On Wayland the library gives the desktop's size in the desktop's units and
// its video modes in screen pixels: their ratio is the scale. Classic SDL
// ignores the setting. The dummy driver has no screen: the size it gives is
// made up.
static void Fit_window_to_desktop(const char* driver)
{
    const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN);
    double scale = 1.0;
    if (strcmp(driver, "wayland") == 0 && modes && modes != (SDL_Rect**)-1 && modes[0] && desktop->current_w > 0)
        scale = (double)modes[0]->w / desktop->current_w;
    double scaling = Window_scaling(desktop->current_w, desktop->current_h, scale);
    if (strcmp(driver, "dummy") == 0 || scaling <= 0.0 || scaling == 1.0)
        return;
    char value[16];
    snprintf(value, sizeof value, "%.4f", scaling);
    Give_setting("SDL12COMPAT_WINDOW_SCALING", value);
}

// Classic SDL opens the X display to see that it is there, closes it and
// opens it again: an X server that resets when its last client leaves
// (xvfb-run's) may reset between the two and close the second. A
// connection of the program's own, through the library's libX11, holds it
// up while the window opens.
struct X_server_hold {
    void* display;
    int (*close_display)(void*);
};

static X_server_hold Hold_x_server()
{
    void* x11 = SDL_Linked_Version()->patch < 50 ? dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL) : nullptr;
    auto open_display = x11 ? (void* (*)(const char*))dlsym(x11, "XOpenDisplay") : nullptr;
    auto close_display = x11 ? (int (*)(void*))dlsym(x11, "XCloseDisplay") : nullptr;
    return {open_display && close_display ? open_display(nullptr) : nullptr, close_display};
}

static void Release_x_server(X_server_hold hold)
{
    if (hold.display)
        hold.close_display(hold.display);
}

// Starts the library and opens the window on the driver; on failure the
// library is shut down again, for the next driver to try.
static SDL_Surface* Open_window(const char* driver)
{
    Give_setting("SDL_VIDEODRIVER", driver);
    // Both SDL 1.2s hold off the screen saver and screen lock for as long as
    // the program lives (classic resets the X server's saver every 5 s,
    // sdl12-compat asks the desktop for a hold it never gives back), and the
    // finished picture may rest for hours: the desktop decides, as for any
    // other window.
    Give_setting("SDL_VIDEO_ALLOW_SCREENSAVER", "1");
    if (strcmp(driver, "wayland") == 0) {
        // A Wayland desktop finds the window's menu entry (its icon, its
        // name) by the window's app_id.
        Give_setting("SDL_VIDEO_WAYLAND_WMCLASS", APP_ID);
        // SDL3 (under sdl2-compat) would give the desktop's size in screen
        // pixels, and show the window one pixel on one screen pixel, half
        // as large at 200 %.
        Give_setting("SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "0");
        // On a scaled screen the window is enlarged by a whole number (see
        // Fit_window_to_desktop): each pixel a block of screen pixels, not
        // smoothed. The library reads this when it starts.
        Give_setting("SDL12COMPAT_SCALE_METHOD", "nearest");
    }
    SDL_Surface* screen = nullptr;
    X_server_hold x_server = strcmp(driver, "x11") == 0 ? Hold_x_server() : X_server_hold{};
    if (SDL_Init(SDL_INIT_EVERYTHING) == 0) {
        SDL_SetEventFilter(Only_quit);
        Fit_window_to_desktop(driver);
        screen = SDL_SetVideoMode(SCREEN_WEIGHT, SCREEN_HEIGHT, 32, SDL_SWSURFACE);
    }
    Release_x_server(x_server);
    if (screen && strcmp(driver, "wayland") == 0)
        compositor = Connect_to_compositor();
    if (!screen) {
        // sdl12-compat leaves a failed start of its video half made, which
        // SDL_Quit alone does not undo: the next start would skip it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        Take_back_settings();
    }
    return screen;
}

static void Walk_to_the_boundary(SDL_Surface* screen)
{
    if (angle == -1.0)
        angle = 125.0 + 110.0 * Get_random_number();
    int x = MANDELBROT_x(CENTER_RE), y = MANDELBROT_y(CENTER_IM);
    int left = MANDELBROT_x(MIN_RE), right = MANDELBROT_x(MAX_RE);
    int top = MANDELBROT_y(MAX_IM), bottom = MANDELBROT_y(MIN_IM);
    int red = RGB_to_color(255, 0, 0);
    Draw_boundary(screen, left, right, top, bottom, red);
    Show(screen);
    printf("X: %d -- %d   Y: %d -- %d\n", left, right, top, bottom);

    double theta = angle / 180 * 3.141592653589793;
    for (int steps = 0; left <= x && x <= right && top <= y && y <= bottom && steps < MAX_WALK_STEPS;) {
        ++steps;
        Draw_Julia_set(screen, MANDELBROT_Re(x), MANDELBROT_Im(y));
        Show_area(screen, MANDELBROT_WEIGHT + BOUNDARY_WEIGHT, 0, JULIA_WEIGHT, SCREEN_HEIGHT);
        Fill(screen, x - 1, y - 1, 3, 3, red);
        Show_area(screen, x - 1, y - 1, 3, 3);
        int k = Go_out_of_Mandelbrot_set(x, y);
        Pause((Uint32)Get_pause_time(k));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                Draw_Mandelbrot_point(screen, x - 1 + i, y - 1 + j);
        Show_area(screen, x - 1, y - 1, 3, 3);
        int s = Truncate_step(Get_step(k));
        x += (int)(s * cos(theta) + Get_random_number());
        y -= (int)(s * sin(theta) + Get_random_number());
        printf("%d, %d\n", x, y);
    }
}

static void Wait_for_quit(SDL_Surface* screen)
{
    // Nothing uses timers from here on, and classic SDL's timer thread wakes
    // every millisecond.
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    SDL_Event event;
    for (;;) {
        Check_display();
        if (SDL_PollEvent(&event)) {
            // The library also takes a lost display for a close.
            if (event.type == SDL_QUIT) {
                Check_display();
                return;
            }
            continue;
        }
        // SDL over SDL2 keeps no picture of a hidden window: show it again.
        if (exposed) {
            exposed = false;
            Show(screen);
        }
        Check_display();
        SDL_Delay(QUIT_WAIT_REST_MS);
    }
}

// Weak, so that the test program can link this very module, built as it is
// for the program (link-time optimisation included), with a main of its own.
// The arguments are ignored.
__attribute__((weak)) int main(int, char**)
{
    Prepare_process();
    const char* drivers[2];
    SDL_Surface* screen = nullptr;
    for (int n = Video_drivers(drivers), d = 0; !screen && d < n; ++d)
        screen = Open_window(drivers[d]);
    if (!screen)
        return 1;
    Take_over_closing_signals();
    SDL_WM_SetCaption(CAPTION, nullptr);

    Draw_boundary_between_sets(screen);
    Draw_Mandelbrot_set(screen);
    Draw_Julia_set(screen, CENTER_RE, CENTER_IM);
    Show(screen);
    srand((unsigned)time(nullptr));

    Walk_to_the_boundary(screen);
    Wait_for_quit(screen);
    return 0;
}
