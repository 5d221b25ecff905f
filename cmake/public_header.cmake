# Writes the installed copy of a public header: includes of other public
# headers become relative to the header itself, so the copy works from
# include/kvadriks/; an include of anything not installed is refused.
#   cmake -DINPUT=... -DOUTPUT=... -DPUBLIC=<public headers> -P public_header.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${INPUT}" text)
string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
foreach(line IN LISTS includes)
  string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" path "${line}")
  if(NOT path IN_LIST PUBLIC)
    message(FATAL_ERROR "${INPUT} includes ${path}, which is not installed")
  endif()
  get_filename_component(name "${path}" NAME)
  string(REPLACE "${line}" "#include \"${name}\"" text "${text}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
