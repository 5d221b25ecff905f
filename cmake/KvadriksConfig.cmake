# find_package(Kvadriks): Kvadriks::qr (shared) and Kvadriks::qr_static.
include("${CMAKE_CURRENT_LIST_DIR}/KvadriksTargets.cmake")
