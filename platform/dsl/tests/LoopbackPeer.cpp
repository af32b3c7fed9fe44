// A TCP peer on loopback for the socket tests: listens on 127.0.0.1 with a
// port chosen by the system, prints the port as the first line of its
// standard output, echoes every byte it receives, and closes a connection
// whose data contains "CLOSE". It ends when its standard input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main() {
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 64) != 0) return 1;
  socklen_t len = sizeof addr;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
  printf("%d\n", ntohs(addr.sin_port));
  fflush(stdout);

  std::vector<int> clients;
  std::vector<char> buf(65536);
  for (;;) {
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}, {lfd, POLLIN, 0}};
    for (int c : clients) fds.push_back({c, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      if (read(STDIN_FILENO, buf.data(), buf.size()) <= 0) break;
    }
    if (fds[1].revents & POLLIN) {
      const int c = accept(lfd, nullptr, nullptr);
      if (c >= 0) clients.push_back(c);
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int c = fds[i].fd;
      const ssize_t n = read(c, buf.data(), buf.size());
      bool drop = n <= 0;
      if (n > 0) {
        if (std::string(buf.data(), static_cast<size_t>(n)).find("CLOSE") != std::string::npos) {
          drop = true;
        } else {
          ssize_t off = 0;
          while (off < n) {
            const ssize_t w = write(c, buf.data() + off, static_cast<size_t>(n - off));
            if (w <= 0) break;
            off += w;
          }
        }
      }
      if (drop) {
        close(c);
        std::erase(clients, c);
      }
    }
  }
  for (int c : clients) close(c);
  close(lfd);
  return 0;
}
