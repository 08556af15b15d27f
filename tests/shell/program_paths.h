#pragma once
// Where the built program and the test scripts beside the sources are. Only
// program_paths.cpp is compiled with the absolute paths, so the other test
// files compile the same in every checkout and the compiler cache serves them.

#include <QString>

QString ProgramPath();
QString SpectrumReferenceScript();
