# The built-in icon (platform/desktop/builticon.h) in the platform library: dist/zekplay.svg
# drawn by rsvg-convert at each pixmap size, and the drawings turned into C++ data by
# tools/icon/iconpixmaps. The drawings are installed into the icon theme as well
# (dist/CMakeLists.txt).
find_program(ZEK_RSVG_CONVERT rsvg-convert)
if(NOT ZEK_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) draws the built-in icon; "
    "tools/install-deps installs it")
endif()
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

set(ZEK_ICON_SVG ${CMAKE_SOURCE_DIR}/dist/zekplay.svg)
set(ZEK_ICON_SIZES 16 22 32 48)  # pixels square, smallest first, as BuiltinIconPixmaps lists them
set(ZEK_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(ZEK_ICON_PNGS "")
foreach(size ${ZEK_ICON_SIZES})
  set(png ${ZEK_ICON_DIR}/${size}x${size}/zekplay.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEK_ICON_DIR}/${size}x${size}
    COMMAND ${ZEK_RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${ZEK_ICON_SVG}
    DEPENDS ${ZEK_ICON_SVG}
    COMMENT "Drawing the icon at ${size} x ${size} pixels" VERBATIM)
  list(APPEND ZEK_ICON_PNGS ${png})
endforeach()

add_executable(iconpixmaps ${CMAKE_SOURCE_DIR}/tools/icon/iconpixmaps.cpp)
target_link_libraries(iconpixmaps PRIVATE PkgConfig::LIBPNG)
zek_warnings(iconpixmaps)

set(ZEK_ICON_SOURCE ${ZEK_ICON_DIR}/builticonpixmaps.inc)
add_custom_command(OUTPUT ${ZEK_ICON_SOURCE}
  COMMAND iconpixmaps ${ZEK_ICON_SOURCE} ${ZEK_ICON_PNGS}
  DEPENDS iconpixmaps ${ZEK_ICON_PNGS}
  COMMENT "Compiling the icon's pixmaps" VERBATIM)

# platform/desktop/builticon_linux.cpp includes the generated data.
target_sources(zekplatform PRIVATE ${ZEK_ICON_SOURCE})
target_include_directories(zekplatform PRIVATE ${ZEK_ICON_DIR})
