// A stand-in read-back whose first process waits inside vfork() for its child, as a shell does at each
// command it starts (dash, for one) until that command's program has taken over:
//
//   vforkreadback FOLDER
//
// The child notes the first process's id in FOLDER/reading (through FOLDER/reading.new), waits for
// FOLDER/release, then becomes `cat FOLDER/release`; the first process ends as the child did. While the
// child waits, the kernel holds the first process uninterruptibly: a SIGSTOP to the group stops only the
// child, and the first process never shows as stopped.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const std::string fresh = folder + "/reading.new";
    const std::string noted = folder + "/reading";
    const std::string release = folder + "/release";
    const std::string pid = std::to_string(::getpid()) + '\n';
    const timespec step {0, 50 * 1000 * 1000};
    // Everything the child needs is ready: until it runs cat, it only makes system calls.
    const pid_t child = ::vfork();
    if (child == 0) {
        const int file = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || ::write(file, pid.data(), pid.size()) != ssize_t(pid.size()) || ::close(file) != 0
            || ::rename(fresh.c_str(), noted.c_str()) != 0)
            ::_exit(127);
        while (::access(release.c_str(), F_OK) != 0)
            ::nanosleep(&step, nullptr);
        ::execl("/bin/cat", "cat", release.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (child < 0)
        return 1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
