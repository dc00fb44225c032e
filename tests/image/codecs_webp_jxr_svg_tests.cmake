# JPEG XR, WebP and SVG decoding: fixtures made at test time by the machine's reference codec
# programs (run natively through Wine), decodes compared with their reference decoders, the
# pixel conversions and tone mapping, and a sweep of damaged files of the three formats.
tovik_test(image_codecs_webp_jxr_svg_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/codec_test_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_tools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_webp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_jxr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_jxr_pixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_svg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_codec_sweep_webp_jxr_svg.cpp
  LINK tovik_image PNG::PNG JPEG::JPEG ZLIB::ZLIB lcms2)
add_dependencies(image_codecs_webp_jxr_svg_tests imgconv)
target_compile_definitions(image_codecs_webp_jxr_svg_tests PRIVATE IMGCONV_EXE="$<TARGET_FILE:imgconv>")
