// The attribute that has the compiler check a printf-style function's format against its
// arguments. MinGW's compiler reads plain `printf` as the Windows C library's dialect (no %zu,
// no %lld); the program formats with MinGW's C99 printf family, which `gnu_printf` describes.
#pragma once

#if defined(__MINGW32__)
#define ZEK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define ZEK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
