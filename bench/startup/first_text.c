// When text first shows in a rectangle of the X screen, seen from outside the program that draws
// it: polls the rectangle, reduces each frame to its blocks of 8 x 8 pixels that hold strong
// contrast (glyph edges; flat fills and an empty screen hold none), and, once the picture has
// settled, prints the wall-clock time of the first frame that already showed at least the given
// share of the settled picture's contrast blocks, and kept showing them.
//
//   first_text X Y W H [--share 0.9] [--settle 3] [--limit 60]
//
// Output, one line: "<epoch seconds of that frame> <frames> <contrast blocks at the end>", or
// "none ..." when the rectangle never settled with text in it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kBlock = 8, kContrast = 96, kMaxFrames = 20000 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void nap(double seconds) {
  struct timespec t = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
  nanosleep(&t, NULL);
}

// One bit per block: whether its brightest and darkest pixels differ by kContrast or more.
static void blocks_of(XImage* image, int bw, int bh, uint8_t* out) {
  memset(out, 0, (size_t)bw * bh);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      int lo = 255, hi = 0;
      for (int y = by * kBlock; y < (by + 1) * kBlock; ++y) {
        const uint8_t* row = (const uint8_t*)image->data + (size_t)y * image->bytes_per_line;
        for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
          const uint8_t* p = row + (size_t)x * 4;  // B, G, R, unused
          const int luma = (p[0] + 6 * p[1] + 3 * p[2]) / 10;
          if (luma < lo) lo = luma;
          if (luma > hi) hi = luma;
        }
      }
      out[(size_t)by * bw + bx] = hi - lo >= kContrast;
    }
  }
}

static int count(const uint8_t* a, size_t n) {
  int c = 0;
  for (size_t i = 0; i < n; ++i) c += a[i];
  return c;
}

static int common(const uint8_t* a, const uint8_t* b, size_t n) {
  int c = 0;
  for (size_t i = 0; i < n; ++i) c += a[i] & b[i];
  return c;
}

static int differing(const uint8_t* a, const uint8_t* b, size_t n) {
  int c = 0;
  for (size_t i = 0; i < n; ++i) c += a[i] != b[i];
  return c;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: first_text X Y W H [--share S] [--settle SECONDS] [--limit SECONDS]\n");
    return 2;
  }
  const int x0 = atoi(argv[1]), y0 = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
  double share = 0.9, settle = 3, limit = 60;
  for (int i = 5; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--share")) share = atof(argv[i + 1]);
    if (!strcmp(argv[i], "--settle")) settle = atof(argv[i + 1]);
    if (!strcmp(argv[i], "--limit")) limit = atof(argv[i + 1]);
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first_text: no display\n");
    return 2;
  }
  const int bw = w / kBlock, bh = h / kBlock;
  const size_t n = (size_t)bw * bh;
  if (bw <= 0 || bh <= 0) return 2;
  uint8_t* frames = malloc(n * kMaxFrames);
  double* times = malloc(sizeof(double) * kMaxFrames);
  if (!frames || !times) return 2;

  const double start = now();
  int count_frames = 0;
  double still_since = start;
  // A blinking caret or a spinner changes a few blocks; the picture counts as settled while
  // fewer than one in a hundred of them change.
  const int noise = (int)(n / 100) + 1;
  while (count_frames < kMaxFrames && now() - start < limit) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, (unsigned)w,
                              (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return 2;
    if (image->bits_per_pixel != 32) {
      fprintf(stderr, "first_text: needs a 24-bit screen\n");
      return 2;
    }
    const double t = now();
    uint8_t* frame = frames + n * count_frames;
    blocks_of(image, bw, bh, frame);
    XDestroyImage(image);
    times[count_frames] = t;
    if (count_frames > 0 && differing(frame, frame - n, n) >= noise) still_since = t;
    ++count_frames;
    if (count(frame, n) > noise && t - still_since >= settle) break;
    nap(0.005);
  }
  const uint8_t* last = frames + n * (count_frames - 1);
  const int final_blocks = count(last, n);
  if (final_blocks <= noise || times[count_frames - 1] - still_since < settle) {
    printf("none %d %d\n", count_frames, final_blocks);
    return 1;
  }
  // The first frame from which on every frame shows the share of the settled picture.
  int first = count_frames - 1;
  for (int i = count_frames - 1; i >= 0; --i) {
    if (common(frames + n * i, last, n) < share * final_blocks) break;
    first = i;
  }
  printf("%.6f %d %d\n", times[first], count_frames, final_blocks);
  XCloseDisplay(display);
  return 0;
}
