#pragma once

// Starting programs with an environment and working folder of the test's choosing (POSIX).

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qivtest
{
/** Per variable: a value sets it for the child, nullopt removes it. Others are inherited. */
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

/** How a child ended: its exit code, or the negated signal that killed it. */
struct Ending
{
    bool exited = false;
    int code = 0;
    int signal = 0;
};

inline std::string describe (const Ending& e)
{
    return e.exited ? "exit code " + std::to_string (e.code) : "killed by signal " + std::to_string (e.signal);
}

/** A started program. Killed (SIGKILL) and reaped on destruction if still running. Its stdout
    goes to `outputFile`, its stderr to `errorFile`, or to `outputFile` as well when that is empty. */
class Child
{
public:
    Child (const std::vector<std::string>& args,
           const EnvironmentChanges& changes,
           const std::string& workingFolder = {},
           const std::string& outputFile = "/dev/null",
           const std::string& errorFile = {})
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('='));
            if (changes.count (name) == 0)
                env.push_back (entry);
        }
        for (const auto& [name, value] : changes)
            if (value.has_value())
                env.push_back (name + "=" + *value);

        // Everything the child needs is built before fork: after it only exec-safe calls run.
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back (const_cast<char*> (a.c_str()));
        for (const auto& e : env) envp.push_back (const_cast<char*> (e.c_str()));
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        pid = fork();
        if (pid == 0)
        {
            const int out = open (outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0)
            {
                dup2 (out, 1);
                dup2 (out, 2);
            }
            if (! errorFile.empty())
            {
                const int err = open (errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err >= 0)
                    dup2 (err, 2);
            }
            if (! workingFolder.empty() && chdir (workingFolder.c_str()) != 0)
                _exit (126);
            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }
    }

    ~Child()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitFor (std::chrono::seconds (10));
        }
    }

    Child (const Child&) = delete;
    Child& operator= (const Child&) = delete;

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    bool isRunning()
    {
        poll();
        return started() && ! ending.has_value();
    }

    /** Waits at most `limit` for the child to end; nothing when it is still running then. */
    std::optional<Ending> waitFor (std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (started() && ! poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return ending;
    }

    void sendSignal (int sig)
    {
        if (isRunning())
            kill (pid, sig);
    }

private:
    bool poll()
    {
        if (ending.has_value() || pid <= 0)
            return ending.has_value();

        int status = 0;
        if (waitpid (pid, &status, WNOHANG) != pid)
            return false;

        Ending e;
        e.exited = WIFEXITED (status);
        e.code = e.exited ? WEXITSTATUS (status) : 0;
        e.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        ending = e;
        return true;
    }

    pid_t pid = -1;
    std::optional<Ending> ending;
};
} // namespace qivtest
