// lumbra-guide: the guide window of the plug-in, in a process of its own so that its toolkit
// never meets the host's. The plug-in starts it with the link as standard input and sends one
// message per guide to show; the program exits when the link closes.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "plugin/help/GuideMessage.h"
#include "ui/GuideWindow.h"

namespace {

std::string g_Stream;

gboolean onLink(gint fd, GIOCondition, gpointer)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            g_Stream.append(chunk, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        gtk_main_quit();  // the plug-in closed the link or is gone
        return G_SOURCE_REMOVE;
    }
    lumbra::plugin::guide::Message m;
    for (;;) {
        const lumbra::plugin::guide::Decoded d = lumbra::plugin::guide::takeMessage(g_Stream, m);
        if (d == lumbra::plugin::guide::Decoded::NeedMore)
            break;
        if (d == lumbra::plugin::guide::Decoded::Bad) {
            std::fprintf(stderr, "lumbra-guide: the link carries something that is not a guide message\n");
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        lumbra::ui::showGuide(m);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv)
{
    // Whatever a host let slip past its close-on-exec flags is not ours to keep open.
    close_range(3, ~0U, 0);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "lumbra-guide: no display to show the guide on\n");
        return 1;
    }
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    g_unix_fd_add(0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onLink, nullptr);
    gtk_main();
    return 0;
}
