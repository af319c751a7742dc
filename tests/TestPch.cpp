// Carries the test programs' precompiled header (TestPch.h).
