# The Windows program's own icon, compiled in as resource 1 (platform/windowstray.h):
# dist/zekplay.svg drawn by rsvg-convert at the sizes Windows asks for (the notification area's
# 16 px, Explorer's 32 and 48 px), packed into an .ico by tools/icon/pngstoico.
enable_language(RC)
find_program(ZEK_RSVG_CONVERT rsvg-convert)
if(NOT ZEK_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) draws the built-in icon; "
    "tools/install-deps installs it")
endif()

set(ZEK_ICON_SVG ${CMAKE_SOURCE_DIR}/dist/zekplay.svg)
set(ZEK_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(ZEK_ICON_ENTRIES "")
set(ZEK_ICON_PNGS "")
foreach(size 16 32 48)  # pixels square
  set(png ${ZEK_ICON_DIR}/${size}x${size}/zekplay.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEK_ICON_DIR}/${size}x${size}
    COMMAND ${ZEK_RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${ZEK_ICON_SVG}
    DEPENDS ${ZEK_ICON_SVG}
    COMMENT "Drawing the icon at ${size} x ${size} pixels" VERBATIM)
  list(APPEND ZEK_ICON_ENTRIES ${size}:${png})
  list(APPEND ZEK_ICON_PNGS ${png})
endforeach()

set(ZEK_ICON_ICO ${ZEK_ICON_DIR}/zekplay.ico)
add_custom_command(OUTPUT ${ZEK_ICON_ICO}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/icon/pngstoico ${ZEK_ICON_ICO} ${ZEK_ICON_ENTRIES}
  DEPENDS ${ZEK_ICON_PNGS} ${CMAKE_SOURCE_DIR}/tools/icon/pngstoico
  COMMENT "Packing the icon for Windows" VERBATIM)

set(ZEK_ICON_RC ${ZEK_ICON_DIR}/zekplay.rc)
file(CONFIGURE OUTPUT ${ZEK_ICON_RC} CONTENT "1 ICON \"${ZEK_ICON_ICO}\"\n")
set_source_files_properties(${ZEK_ICON_RC} PROPERTIES OBJECT_DEPENDS ${ZEK_ICON_ICO})
set(ZEK_WINDOWS_RESOURCES ${ZEK_ICON_RC})
