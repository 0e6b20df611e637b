# Sources for one processor feature are named after it: Xavx2.cpp holds code only for AVX2
# processors, which the program calls only after checking the processor (base/blockkernels.h).
# Such a file alone is built for its feature; FMA is never enabled, so no multiply and add fuse.
function(zek_processor_sources)
  foreach(src ${ARGN})
    if(src MATCHES "avx2\\.cpp$")
      set(options -mavx2)
      if(WIN32)
        # Windows' ABI keeps the stack 16-byte aligned and GCC spills 32-byte vectors with
        # aligned moves regardless; the assembler's unaligned encodings never fault.
        list(APPEND options -Wa,-muse-unaligned-vector-move)
      endif()
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
endfunction()
