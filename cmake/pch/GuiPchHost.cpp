// The library that owns the GUI-side libraries' precompiled headers; it has no code of its
// own.
