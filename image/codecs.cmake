# Image loading: the load request and the decoder interfaces, type detection, EXIF, ICC colour
# management, the loading pipeline and the PNG and JPEG adapters.
target_sources(tovik_image PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/loadinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagetype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icc_profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibpng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibjpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlibpsd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fault_trap.cpp)
target_link_libraries(tovik_image PUBLIC lcms2 PNG::PNG JPEG::JPEG ZLIB::ZLIB)
# The layered image reader (image/psd) implements the PSD adapter's decode side; the two
# libraries use each other.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/psd ${CMAKE_CURRENT_BINARY_DIR}/psd)
target_link_libraries(tovik_image PUBLIC tovik_psd)
# lcms2.h declares some parameters 'register', which C++17 refuses unless told.
target_compile_definitions(tovik_image PUBLIC CMS_NO_REGISTER_KEYWORD=1)

# The uninstaller's build recognises image types the same way and shares the load request.
target_sources(tovik_image_reduced PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/imagetype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadinfo.cpp)

# AVIF: the adapter reads libavif's headers only; libavif and dav1d themselves are linked into
# the optional codec module TovikAvif.dll (image/avif_module). Without libavif (tools/deps.sh
# could not fetch it) AVIF loads fail as they do when the module is missing.
target_sources(tovik_image PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hdr_transform.cpp)
find_path(AVIF_INCLUDE_DIR avif/avif.h)
find_library(AVIF_LIBRARY NAMES libavif.a avif)
find_library(DAV1D_LIBRARY NAMES libdav1d.a dav1d)
if(AVIF_INCLUDE_DIR AND AVIF_LIBRARY AND DAV1D_LIBRARY)
  set(TOVIK_HAVE_AVIF ON CACHE INTERNAL "libavif and dav1d were found")
  target_sources(tovik_image PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlibavif.cpp)
  target_include_directories(tovik_image PUBLIC ${AVIF_INCLUDE_DIR})
  target_compile_definitions(tovik_image PUBLIC TOVIK_HAVE_AVIF=1)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/avif_module)
else()
  set(TOVIK_HAVE_AVIF OFF CACHE INTERNAL "libavif and dav1d were found")
  message(WARNING "libavif or dav1d not found in the dependency prefix: building without the "
                  "AVIF codec module; AVIF images will fail to load (0xBAD20019)")
  target_sources(tovik_image PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xlibavif_absent.cpp)
  target_compile_definitions(tovik_image PUBLIC TOVIK_HAVE_AVIF=0)
endif()

# tovik_beside_avif_module(<target>): the program loads TovikAvif.dll from its own folder, so the
# build copies the module there.
function(tovik_beside_avif_module target)
  if(TOVIK_HAVE_AVIF)
    add_dependencies(${target} tovik_avif_module)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tovik_avif_module>
              $<TARGET_FILE_DIR:${target}>)
  endif()
endfunction()
