# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all), for the
# folder that includes it: the
# helper runs as root and reads requests from group members, and both programs parse files
# other users can write. Sanitizer builds leave it out: their own instrumentation replaces it
# and _FORTIFY_SOURCE does not mix with the address sanitizer.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# glibc checks buffer sizes only in optimised code, and warns when asked to without it.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
