# ZEK_SANITIZE=address,undefined or thread: applied to every target of the build.
if(ZEK_SANITIZE)
  set(san_flags -fsanitize=${ZEK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${san_flags})
  add_link_options(${san_flags})
endif()
