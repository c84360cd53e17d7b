// Running Debian's Python as an independent reference in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Debian's own interpreter: its packages (zlib, hashlib, PIL) are the ones we compare with.
constexpr const char *PYTHON = "/usr/bin/python3";

bool PythonAvailable();

// Runs `script` with `input` on its standard input and returns its output lines.
// A failing script is a test failure.
std::vector<std::string> PythonRun(const std::string &script, const std::string &input = "");

// PythonRun for a script whose output depends on its text and input alone
// (a fixture generator): it runs once a process, and asking again gives the
// first run's lines. A run that failed is not kept.
std::vector<std::string> PythonRunOnce(const std::string &script, const std::string &input = "");

// PythonRun for many small scripts: they run one after another in one
// interpreter kept for the process (a fresh namespace each, standard input
// and output their own, in the caller's current folder), saving an
// interpreter's start each. For scripts that leave nothing behind in the
// interpreter but imported modules.
std::vector<std::string> PythonRunShared(const std::string &script, const std::string &input = "");

std::string HexBytes(const void *data, size_t bytes);
std::vector<uint8_t> FromHex(const std::string &hex);
