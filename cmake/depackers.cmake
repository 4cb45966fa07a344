# depackers.cmake - the Z80 depacker variants, and the one rule that assembles them.
#
# A variant is a source z80/depack_<variant>.asm with no ORG of its own. Everything that
# assembles depackers (the Spectrum library's embedded copies, the emulator harness) walks
# ZXSQZ_DEPACKERS and calls zxsqz_assemble_depacker, so a new variant is one line here.

set(ZXSQZ_DEPACKERS
  small
  fast
  small_back
  fast_back
  screen
  screen_small
)

set(ZXSQZ_DEPACKER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../z80)
cmake_path(NORMAL_PATH ZXSQZ_DEPACKER_SOURCE_DIR)

# zxsqz_assemble_depacker(<variant> <org> <bin> [ASSEMBLER pasmo|z80asm])
#
# Adds the rule that assembles z80/depack_<variant>.asm at address <org> (as CMake reads a
# number: 256, 0x0100) into the raw binary <bin>, with pasmo unless another assembler is
# named. The source is placed by a two-line wrapper (ORG, INCLUDE) written beside <bin>,
# which the same variant and origin share between assemblers.
function(zxsqz_assemble_depacker variant org bin)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "ASSEMBLER" "")
  if(NOT ARG_ASSEMBLER)
    set(ARG_ASSEMBLER pasmo)
  endif()
  set(source ${ZXSQZ_DEPACKER_SOURCE_DIR}/depack_${variant}.asm)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "No depacker source ${source}")
  endif()
  math(EXPR at "${org}")
  cmake_path(GET bin PARENT_PATH dir)
  set(placed ${dir}/depack_${variant}_at${at}.asm)
  # Written only when it changes, so a new configure assembles nothing again.
  file(CONFIGURE OUTPUT ${placed}
       CONTENT "        org     ${at}\n        include \"${source}\"\n" @ONLY)
  if(ARG_ASSEMBLER STREQUAL "pasmo")
    find_program(PASMO_EXECUTABLE pasmo REQUIRED)
    set(command ${PASMO_EXECUTABLE} --err --bin ${placed} ${bin})
  elseif(ARG_ASSEMBLER STREQUAL "z80asm")
    find_program(Z80ASM_EXECUTABLE z80asm REQUIRED)
    set(command ${Z80ASM_EXECUTABLE} -i ${placed} -o ${bin})
  else()
    message(FATAL_ERROR "zxsqz_assemble_depacker: no assembler ${ARG_ASSEMBLER}")
  endif()
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${command}
    DEPENDS ${source} ${placed}
    COMMENT "Assembling depack_${variant}.asm at ${at} with ${ARG_ASSEMBLER}"
    VERBATIM)
endfunction()
