# Compiler flags shared by every target of the project.
add_compile_options(-Wall -Wextra -Wshadow)
add_compile_definitions($<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
# Pixel arithmetic relies on exact 80-bit long double; never relax it.
add_compile_options(-fno-fast-math)
if(RONDURE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
