# The kinds of code in this tree. A target links the one that says what it is:
#
#   long_mode_code   64-bit code of the image, and the demo kernel
#   real_mode_code   the 16-bit setup
#   host_code        programs that run on the build host

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

include_directories(${PROJECT_SOURCE_DIR})
add_compile_options(-g -Wall -Wextra -Wconversion -Wshadow -Werror -Wno-missing-field-initializers)
add_compile_options($<$<COMPILE_LANGUAGE:ASM>:-Wa,--fatal-warnings,--noexecstack>)

# Nothing of the host may leak in: only the compiler's own headers are in reach.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE compiler_headers OUTPUT_STRIP_TRAILING_WHITESPACE)
add_library(freestanding_code INTERFACE)
target_compile_options(freestanding_code INTERFACE
    -ffreestanding -nostdinc -isystem${compiler_headers} -fno-strict-aliasing -fno-delete-null-pointer-checks
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

add_library(bare_metal_code INTERFACE)
target_link_libraries(bare_metal_code INTERFACE freestanding_code)
target_compile_options(bare_metal_code INTERFACE
    -Os -ffunction-sections -fdata-sections -mgeneral-regs-only
    -fno-stack-protector -fno-asynchronous-unwind-tables -fcf-protection=none -fno-ident)

# It runs at any address, and a fault pushes its frame right below the stack pointer.
add_library(long_mode_code INTERFACE)
target_link_libraries(long_mode_code INTERFACE bare_metal_code)
target_compile_options(long_mode_code INTERFACE
    -fpie -mno-red-zone $<$<COMPILE_LANGUAGE:CXX>:-include${PROJECT_SOURCE_DIR}/lib/hidden.h>)

# It must be able to tell an old processor that it is too old.
add_library(real_mode_code INTERFACE)
target_link_libraries(real_mode_code INTERFACE bare_metal_code)
target_compile_options(real_mode_code INTERFACE -m16 -march=i386 -mregparm=3 -fno-pie)
# Its stack is aligned to four bytes only. clang-tidy stops at the option that says so, but does not read this file.
file(CONFIGURE OUTPUT real_mode.specs CONTENT "*cc1plus:\n+ -mpreferred-stack-boundary=2\n")
target_compile_options(real_mode_code INTERFACE -specs=${PROJECT_BINARY_DIR}/real_mode.specs)

add_library(host_code INTERFACE)
if(QUERN_TESTS)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(host_code INTERFACE -O1 -fno-omit-frame-pointer ${sanitizers})
    # At a fixed low address the boot code's variables lie where 32-bit fields can name them, as on a real machine.
    target_link_options(host_code INTERFACE -no-pie ${sanitizers})
else()
    target_compile_options(host_code INTERFACE -O2)
endif()

# Builds one folder of 64-bit code as boot_<name> for the image and, from the same SOURCES, as hosted_<name> for the
# host tests. NATIVE files touch the real machine; the tests bring their own in their place.
function(add_boot_library name)
    cmake_parse_arguments(arg "" "" "SOURCES;NATIVE" ${ARGN})
    add_library(boot_${name} STATIC ${arg_SOURCES} ${arg_NATIVE})
    target_link_libraries(boot_${name} PRIVATE long_mode_code)
    if(QUERN_TESTS)
        add_library(hosted_${name} STATIC ${arg_SOURCES})
        target_link_libraries(hosted_${name} PRIVATE freestanding_code host_code)
    endif()
endfunction()

# Runs a link script through the C preprocessor, so that it takes its constants from the headers that C++ uses.
function(preprocess_link_script source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_CXX_COMPILER} -E -P -undef -nostdinc -x assembler-with-cpp -I${PROJECT_SOURCE_DIR}
                -MD -MF ${output}.d -MQ ${output} ${source} -o ${output}
        DEPENDS ${source} DEPFILE ${output}.d VERBATIM)
endfunction()
