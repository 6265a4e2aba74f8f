# AddressSanitizer and UndefinedBehaviorSanitizer for every target, failing
# hard on the first report.
if(QUORVELS_SANITIZE)
  set(_quorvels_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fsanitize=float-cast-overflow QUORVELS_HAS_FLOAT_CAST)
  if(QUORVELS_HAS_FLOAT_CAST)
    list(APPEND _quorvels_san -fsanitize=float-cast-overflow)
  endif()
  add_compile_options(${_quorvels_san})
  add_link_options(${_quorvels_san})
endif()
