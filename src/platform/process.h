// The running process and its environment.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

unsigned long process_id();

// The value of an environment variable, or none when it is not set.
std::optional<std::string> environment_variable(const char* name);

// Whether any of the variables is set to a non-empty value.
bool environment_names_any(std::initializer_list<const char*> names);

// The current working directory, or empty when it cannot be found.
std::string current_directory();

// Full path of the running program file, or none when it cannot be found.
std::optional<std::string> own_program_path();

// A stable text naming this installation (/etc/machine-id, else /var/lib/dbus/machine-id): its
// first line, at most 248 characters; empty when neither can be read.
std::string machine_id_text();

// Runs another program in place of this process, with the arguments (argument 0 first) and the
// same environment, after flushing standard output. Returns only when it could not be started.
void replace_process(const std::string& program, const std::vector<std::string>& arguments);

// Ends the process at once with the status, after flushing standard output. Exit handlers are not
// run: the other thread of a run may still be inside library code.
[[noreturn]] void end_process(int status);

// A write to a pipe or socket whose reader has gone must fail with an error the caller can report,
// not kill the process and lose the run's clean-up and result code.
void ignore_broken_pipe_signal();
