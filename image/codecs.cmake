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
