# The JPEG XR, WebP and SVG adapters, on jxrlib, libwebp (with its demultiplexer) and the vector
# renderer's SVG loader, all built by tools/deps.sh.
find_package(Threads REQUIRED)   # libwebp's CMake package does not ask for it itself
find_package(WebP CONFIG REQUIRED)
find_library(JXRGLUE_LIBRARY NAMES jxrglue REQUIRED)
find_library(JPEGXR_LIBRARY NAMES jpegxr REQUIRED)
find_path(JXRLIB_INCLUDE_DIR JXRGlue.h PATH_SUFFIXES jxrlib REQUIRED)
find_library(THORVG_LIBRARY NAMES thorvg015 REQUIRED)
find_path(THORVG_INCLUDE_DIR thorvg.h PATH_SUFFIXES thorvg REQUIRED)

# jxrlib: its glue before its codec when linking statically; its headers take the portable path
# (-UWIN32) and cannot share a translation unit with <windows.h>, so only jxr_codec.cpp sees them.
# It prints some of its diagnostics on standard output: the programs link copies of its archives
# whose formatted output goes through tovik_jxr_vfprintf (jxr_codec.cpp), which keeps standard
# output for the programs' own.
set(JXRLIB_QUIET_DIR ${CMAKE_BINARY_DIR}/jxrlib)
set(JXRLIB_QUIET_LIBRARIES)
foreach(library ${JXRGLUE_LIBRARY} ${JPEGXR_LIBRARY})
  get_filename_component(name ${library} NAME)
  add_custom_command(OUTPUT ${JXRLIB_QUIET_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${JXRLIB_QUIET_DIR}
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym __mingw_vfprintf=tovik_jxr_vfprintf
            ${library} ${JXRLIB_QUIET_DIR}/${name}
    DEPENDS ${library}
    COMMENT "Quietening ${name}"
    VERBATIM)
  list(APPEND JXRLIB_QUIET_LIBRARIES ${JXRLIB_QUIET_DIR}/${name})
endforeach()
add_custom_target(jxrlib_quiet DEPENDS ${JXRLIB_QUIET_LIBRARIES})
add_library(jxrlib INTERFACE)
target_link_libraries(jxrlib INTERFACE ${JXRLIB_QUIET_LIBRARIES})
add_library(thorvg INTERFACE)
target_link_libraries(thorvg INTERFACE ${THORVG_LIBRARY})
target_compile_definitions(thorvg INTERFACE TVG_STATIC)

target_sources(tovik_image PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/jxr_pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jxr_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibjxr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibwebp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svg_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibsvg.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/jxr_codec.cpp PROPERTIES
  COMPILE_OPTIONS "-UWIN32;-Wno-unknown-pragmas;-Wno-unused-value"
  COMPILE_DEFINITIONS "__ANSI__;DISABLE_PERF_MEASUREMENT"
  INCLUDE_DIRECTORIES "${JXRLIB_INCLUDE_DIR}")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/svg_render.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${THORVG_INCLUDE_DIR}")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/jxr_pixels.cpp PROPERTIES COMPILE_OPTIONS -O3)
target_link_libraries(tovik_image PUBLIC WebP::webpdemux WebP::webp jxrlib thorvg Threads::Threads)
add_dependencies(tovik_image jxrlib_quiet)
