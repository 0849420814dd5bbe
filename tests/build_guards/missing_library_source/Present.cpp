// Present so that only Missing.cpp is missing.
