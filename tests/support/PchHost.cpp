// A program that owns precompiled headers of the test programs; it has no code of its own
// (its main comes from a test main library, and it runs no test).
