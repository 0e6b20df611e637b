# ZEK_SANITIZE=address,undefined or thread: applied to every target of the build.
if(ZEK_SANITIZE)
  set(san_flags -fsanitize=${ZEK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${san_flags})
  add_link_options(${san_flags})
endif()

# LeakSanitizer's options for every test of an AddressSanitizer build: system libraries' own
# leaks are suppressed (tools/lsan.supp), ours never. The stacks of allocations are unwound in
# full (slower than by frame pointers), since a leak that a system library makes while it is
# loaded, and which it keeps in a library unloaded before exit, is only known by the loader's
# and ALSA's frames further up. The tally of suppressed leaks stays unprinted: tests read what
# the player writes to stderr.
set(ZEK_LSAN_OPTIONS
    "suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0")
