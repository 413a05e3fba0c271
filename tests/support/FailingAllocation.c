// Preloaded into a tool (LD_PRELOAD) to run it out of memory at one chosen allocation: counted from the
// start of its main, across every thread, allocation number TP_FAIL_ALLOCATION (from 1) of malloc, calloc,
// realloc, aligned_alloc and posix_memalign fails as an exhausted heap fails it (null, ENOMEM; operator new
// then throws std::bad_alloc). Every later allocation succeeds again. Without TP_FAIL_ALLOCATION nothing
// fails. When TP_ALLOCATION_COUNT_FILE names a file, the number of allocations counted is written to it at
// exit, so a test can tell how many a run makes and that the library was loaded at all.
//
// glibc only: the real allocator is reached through its __libc_ entry points (no dlsym, which allocates),
// and main is found by standing in for __libc_start_main. Not for sanitizer builds, which replace malloc.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_int gCounting;  // set once main starts
static atomic_long gCount;
static long gFailAt = -1;  // the allocation that fails; -1: none

// Whether this allocation is the one chosen to fail.
static int Fails(void) {
  if (!atomic_load_explicit(&gCounting, memory_order_relaxed)) return 0;
  const long n = atomic_fetch_add_explicit(&gCount, 1, memory_order_relaxed) + 1;
  if (n != gFailAt) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return Fails() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Fails() ? NULL : __libc_calloc(count, size); }
void* realloc(void* p, size_t size) { return Fails() ? NULL : __libc_realloc(p, size); }
void* aligned_alloc(size_t alignment, size_t size) { return Fails() ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (Fails()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

static void WriteCount(void) {
  const char* path = getenv("TP_ALLOCATION_COUNT_FILE");
  if (!path || !*path) return;
  char text[32];
  const int n = snprintf(text, sizeof text, "%ld\n", atomic_load(&gCount));
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (n > 0 && write(fd, text, (size_t)n) != n) {
    // Nothing to do: the test finds the count missing or short.
  }
  close(fd);
}

typedef int (*MainFunction)(int, char**, char**);
static MainFunction gMain;

static int CountingMain(int argc, char** argv, char** env) {
  const char* failAt = getenv("TP_FAIL_ALLOCATION");
  if (failAt && *failAt) gFailAt = strtol(failAt, NULL, 10);
  atexit(WriteCount);
  atomic_store(&gCounting, 1);
  return gMain(argc, argv, env);
}

typedef int (*StartMain)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
  const StartMain start = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");
  gMain = main;
  return start(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}
