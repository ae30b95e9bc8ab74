# Warnings and sanitizers shared by every target of the project.
add_library(zr_options INTERFACE)
target_compile_options(zr_options INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                                           -Wimplicit-fallthrough -Wformat=2)
option(ZURIZO_WERROR "Treat compiler warnings as errors (CI)" OFF)
if(ZURIZO_WERROR)
  target_compile_options(zr_options INTERFACE -Werror)
endif()
target_compile_definitions(zr_options INTERFACE _FILE_OFFSET_BITS=64)

if(ZURIZO_SANITIZE)
  set(_zr_san_flags -fsanitize=${ZURIZO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_compile_options(zr_options INTERFACE ${_zr_san_flags})
  target_link_options(zr_options INTERFACE ${_zr_san_flags})
endif()

# Every subsystem library is the set of sources in its folder; adding a file
# pair to a folder is enough to build it.
function(zr_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC zr_options ${ARG_DEPS})
endfunction()
