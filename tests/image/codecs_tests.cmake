# Image loading tests: load requests, type detection, EXIF, ICC colour management, the loading
# pipeline, the PNG and JPEG adapters and a sweep of damaged files. Fixtures are made at test
# time with libpng, libjpeg and lcms2.
tovik_test(image_codecs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/codec_test_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_load_request.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_image_type.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_exif.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_icc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_resampler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_pipeline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_png.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_jpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_codec_sweep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_imgconv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_hdr_transform.cpp
  LINK tovik_image PNG::PNG JPEG::JPEG ZLIB::ZLIB lcms2)
# The tool's tests run tools/imgconv's program.
add_dependencies(image_codecs_tests imgconv)
target_compile_definitions(image_codecs_tests PRIVATE IMGCONV_EXE="$<TARGET_FILE:imgconv>")

# The AVIF adapter and its codec module, on files made at test time by the build machine's
# avifenc (libavif-bin; run through Wine) and checked against its avifdec.
if(TOVIK_HAVE_AVIF)
  tovik_test(image_avif_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/codec_test_util.cpp
      ${CMAKE_CURRENT_LIST_DIR}/native_run.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test_avif.cpp
    LINK tovik_image PNG::PNG JPEG::JPEG ZLIB::ZLIB lcms2)
  tovik_beside_avif_module(image_avif_tests)

  # The module imports only system DLLs and exports only its factory.
  find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
  add_test(NAME build.avif_module_tables
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:tovik_avif_module> -DOBJDUMP=${MINGW_OBJDUMP}
            -DSYSTEM_DLLS=kernel32.dll,msvcrt.dll
            -P ${CMAKE_CURRENT_LIST_DIR}/check_avif_module.cmake)
endif()
