#!/bin/sh
# Strips an installed program as Debian's dh_strip does: the compiler's notes of its own
# version go too, as they say nothing about the program.
exec strip --remove-section=.comment --remove-section=.note "$@"
