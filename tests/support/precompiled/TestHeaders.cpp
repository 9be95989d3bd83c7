// The donor of the test programs' precompiled headers: its one file holds nothing else.
