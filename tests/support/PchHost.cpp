// The program that owns the test programs' precompiled headers; it has no code of its own
// (its main comes from the test main library, and it runs no test).
