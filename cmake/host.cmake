# The host side of the app: build settings, JNI, the shared library that the
# Java host loads, the desktop host and the tests that run in a real JVM.

# --- Build settings: one generated header, app/build_settings.h ------------
set(TP_API_ROOT "https://127.0.0.1:8443/api/v2" CACHE STRING "Web API root (HTTPS, path ending in /api/v2)")
set(TP_API_ORIGIN "https://127.0.0.1:8443" CACHE STRING "The API root without its path")
set(TP_ANNOUNCEMENT_LINK_SCHEME "tappolino" CACHE STRING "Link scheme of announcements (no digits)")
set(TP_WEB_PAGE_LINK_SCHEME "tappolinopage" CACHE STRING "Link scheme of the close links of the API's web pages")
set(TP_HOME_PAGE "https://www.tappolino.example/" CACHE STRING "The product's home page")
set(TP_STORE_PAGE "https://store.tappolino.example/apps/jp.tappolino.app" CACHE STRING "The app's store page")
set(TP_TERMS_PAGE "https://www.tappolino.example/terms/" CACHE STRING "Terms of use")
set(TP_PRIVACY_PAGE "https://www.tappolino.example/privacy/" CACHE STRING "Privacy policy")
set(TP_SUPPORT_MAIL "support@tappolino.example" CACHE STRING "Support mail address")
set(TP_HOST_CLASS_PATH "jp/tappolino/app/AppActivity" CACHE STRING "JNI class path of the host activity")
set(TP_CERTIFICATE_BUNDLE "" CACHE STRING "PEM bundle of trusted certificate authorities; empty: the system's")
# Limits on what servers may send (positive whole numbers).
set(TP_MAX_TEXT_ANSWER_BYTES "8388608" CACHE STRING "Largest text answer of the web API, in bytes")
set(TP_MAX_PICTURE_BYTES "16777216" CACHE STRING "Largest picture fetched, in bytes")
set(TP_MAX_PICTURE_PIXELS "16777216" CACHE STRING "Largest picture decoded, in pixels (width x height)")
set(TP_ANSWER_TIME_LIMIT_SECONDS "60" CACHE STRING "Overall time limit of one answer")
set(TP_DOWNLOAD_MIN_SPEED_BYTES "1024" CACHE STRING "A download slower than this many bytes a second...")
set(TP_DOWNLOAD_MIN_SPEED_SECONDS "30" CACHE STRING "...for this many seconds fails")
foreach(setting TP_MAX_TEXT_ANSWER_BYTES TP_MAX_PICTURE_BYTES TP_MAX_PICTURE_PIXELS TP_ANSWER_TIME_LIMIT_SECONDS
        TP_DOWNLOAD_MIN_SPEED_BYTES TP_DOWNLOAD_MIN_SPEED_SECONDS)
  if(NOT "${${setting}}" MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${setting} must be a positive whole number")
  endif()
endforeach()

foreach(setting TP_API_ROOT TP_API_ORIGIN TP_ANNOUNCEMENT_LINK_SCHEME TP_WEB_PAGE_LINK_SCHEME TP_HOME_PAGE
        TP_STORE_PAGE TP_TERMS_PAGE TP_PRIVACY_PAGE TP_SUPPORT_MAIL TP_HOST_CLASS_PATH TP_CERTIFICATE_BUNDLE)
  if("${${setting}}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${setting} may not hold quotes, backslashes or line breaks")
  endif()
endforeach()
# A packaged class whose path needs no escapes beyond "_" in a JNI name.
if(NOT TP_HOST_CLASS_PATH MATCHES "^[A-Za-z_][A-Za-z0-9_]*(/[A-Za-z_][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "TP_HOST_CLASS_PATH must be a packaged class path such as jp/tappolino/app/AppActivity")
endif()
string(REPLACE "_" "_1" TP_HOST_CLASS_MANGLED "${TP_HOST_CLASS_PATH}")
string(REPLACE "/" "_" TP_HOST_CLASS_MANGLED "${TP_HOST_CLASS_MANGLED}")
string(REGEX REPLACE "/[^/]*$" "" tp_host_package_path "${TP_HOST_CLASS_PATH}")
string(REPLACE "/" "." TP_HOST_PACKAGE "${tp_host_package_path}")
string(REGEX MATCH "[^/]*$" TP_HOST_CLASS_NAME "${TP_HOST_CLASS_PATH}")
string(REPLACE "/" "." TP_HOST_MAIN_CLASS "${TP_HOST_CLASS_PATH}")

set(TP_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/app/build_settings.h.in ${TP_GENERATED_DIR}/app/build_settings.h @ONLY)

# --- Java and JNI: the JDK that javac belongs to -----------------------------
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  get_filename_component(tp_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
  get_filename_component(tp_java_bin "${tp_javac}" DIRECTORY)
  get_filename_component(JAVA_HOME "${tp_java_bin}" DIRECTORY)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)

target_include_directories(tappolino_core PUBLIC ${TP_GENERATED_DIR})
target_link_libraries(tappolino_core PUBLIC JNI::JNI)

# The library the host activity loads (System.loadLibrary("tappolino")):
# the whole core, so that every exported entry point is in it.
file(CONFIGURE OUTPUT ${TP_GENERATED_DIR}/tappolino_library.cpp
     CONTENT "// libtappolino is the whole core; JNI_OnLoad and the exports live in app/.\n")
add_library(tappolino SHARED ${TP_GENERATED_DIR}/tappolino_library.cpp)
target_link_libraries(tappolino PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tappolino_core>")
target_link_options(tappolino PRIVATE -Wl,--no-undefined)

# Compiles Java sources into a class folder; the stamp is the target's output.
# tp_java_classes(target classes_dir [CLASSPATH dir] SOURCES file... [DEPENDS file...])
function(tp_java_classes target classes_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "CLASSPATH" "SOURCES;DEPENDS")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  set(classpath)
  if(arg_CLASSPATH)
    set(classpath -cp ${arg_CLASSPATH})
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes_dir}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -Xlint:all -Werror -encoding UTF-8 ${classpath}
            -d ${classes_dir} ${arg_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Compiling the Java classes of ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

# --- The desktop host (host/) --------------------------------------------------
set(TP_HOST_CLASSES ${CMAKE_BINARY_DIR}/host/classes)
configure_file(${CMAKE_SOURCE_DIR}/host/AppActivity.java.in
               ${CMAKE_BINARY_DIR}/host/src/${TP_HOST_CLASS_PATH}.java @ONLY)
file(GLOB_RECURSE tp_host_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/src/*.java)
tp_java_classes(desktop_host ${TP_HOST_CLASSES}
                SOURCES ${CMAKE_BINARY_DIR}/host/src/${TP_HOST_CLASS_PATH}.java ${tp_host_java})
add_dependencies(desktop_host tappolino)

# --- Tests in a real JVM (tests/host/) ----------------------------------------
set(TP_TEST_HOST_CLASSES ${CMAKE_BINARY_DIR}/tests/host/classes)
configure_file(${CMAKE_SOURCE_DIR}/tests/host/java/AppActivity.java.in
               ${CMAKE_BINARY_DIR}/tests/host/src/${TP_HOST_CLASS_PATH}.java @ONLY)
file(GLOB_RECURSE tp_test_host_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/java/*.java)
tp_java_classes(test_host_classes ${TP_TEST_HOST_CLASSES}
                SOURCES ${CMAKE_BINARY_DIR}/tests/host/src/${TP_HOST_CLASS_PATH}.java ${tp_test_host_java})
# A scripted core that drives the desktop host's Java side without the library.
set(TP_HOST_CHECK_CLASSES ${CMAKE_BINARY_DIR}/tests/host/check-classes)
file(GLOB_RECURSE tp_host_check_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/desktop/*.java)
tp_java_classes(host_check_classes ${TP_HOST_CHECK_CLASSES} CLASSPATH ${TP_HOST_CLASSES}
                SOURCES ${tp_host_check_java} DEPENDS ${CMAKE_BINARY_DIR}/desktop_host.stamp)
add_dependencies(host_check_classes desktop_host)

tp_test_area(host tappolino_core api_server_lib JNI::JVM ${CMAKE_DL_LIBS})
add_dependencies(host_tests test_host_classes host_check_classes desktop_host tappolino api_server resources)
target_compile_definitions(host_tests PRIVATE
  TP_API_SERVER="$<TARGET_FILE:api_server>"
  TP_RESOURCE_DIR="${CMAKE_BINARY_DIR}/resources/"
  TP_TEST_HOST_CLASSES="${TP_TEST_HOST_CLASSES}"
  TP_HOST_CLASSES="${TP_HOST_CLASSES}"
  TP_HOST_CHECK_CLASSES="${TP_HOST_CHECK_CLASSES}"
  TP_HOST_MAIN_CLASS="${TP_HOST_MAIN_CLASS}"
  TP_HOST_LIBRARY="$<TARGET_FILE:tappolino>"
  TP_JAVA_EXECUTABLE="${Java_JAVA_EXECUTABLE}"
  $<$<BOOL:${TP_SANITIZE}>:TP_SANITIZE>)
