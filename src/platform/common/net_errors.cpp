/*
 * Gives the Winsock name of the most recent socket error, for use in warnings. The function
 * fetches the code from the socket layer itself, so it has to be called before another socket call
 * can replace that code. The names are string literals, which the caller may keep and must not
 * free.
 */
#include "platform/common/net_socket.h"
#include "platform/net_sys.h"

namespace {

struct errorName_t {
    int code;
    const char* name;
};

// Pairs each code with its text through the socket layer's constants, so no raw numbers are
// repeated here. The search runs from the top and the order carries no meaning as long as the
// codes differ; a new error needs one more row.
constexpr errorName_t errorNames[] = {
    {netsock::NET_ERR_INTR, "WSAEINTR"},
    {netsock::NET_ERR_BADF, "WSAEBADF"},
    {netsock::NET_ERR_ACCES, "WSAEACCES"},
    {netsock::NET_ERR_FAULT, "WSAEFAULT"},
    {netsock::NET_ERR_INVAL, "WSAEINVAL"},
    {netsock::NET_ERR_MFILE, "WSAEMFILE"},
    {netsock::NET_ERR_WOULDBLOCK, "WSAEWOULDBLOCK"},
    {netsock::NET_ERR_INPROGRESS, "WSAEINPROGRESS"},
    {netsock::NET_ERR_ALREADY, "WSAEALREADY"},
    {netsock::NET_ERR_NOTSOCK, "WSAENOTSOCK"},
    {netsock::NET_ERR_DESTADDRREQ, "WSAEDESTADDRREQ"},
    {netsock::NET_ERR_MSGSIZE, "WSAEMSGSIZE"},
    {netsock::NET_ERR_PROTOTYPE, "WSAEPROTOTYPE"},
    {netsock::NET_ERR_NOPROTOOPT, "WSAENOPROTOOPT"},
    {netsock::NET_ERR_PROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {netsock::NET_ERR_SOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {netsock::NET_ERR_OPNOTSUPP, "WSAEOPNOTSUPP"},
    {netsock::NET_ERR_PFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {netsock::NET_ERR_AFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {netsock::NET_ERR_ADDRINUSE, "WSAEADDRINUSE"},
    {netsock::NET_ERR_ADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {netsock::NET_ERR_NETDOWN, "WSAENETDOWN"},
    {netsock::NET_ERR_NETUNREACH, "WSAENETUNREACH"},
    {netsock::NET_ERR_NETRESET, "WSAENETRESET"},
    {netsock::NET_ERR_CONNABORTED, "WSAECONNABORTED"},
    {netsock::NET_ERR_CONNRESET, "WSAECONNRESET"},
    {netsock::NET_ERR_NOBUFS, "WSAENOBUFS"},
    {netsock::NET_ERR_ISCONN, "WSAEISCONN"},
    {netsock::NET_ERR_NOTCONN, "WSAENOTCONN"},
    {netsock::NET_ERR_SHUTDOWN, "WSAESHUTDOWN"},
    {netsock::NET_ERR_TOOMANYREFS, "WSAETOOMANYREFS"},
    {netsock::NET_ERR_TIMEDOUT, "WSAETIMEDOUT"},
    {netsock::NET_ERR_CONNREFUSED, "WSAECONNREFUSED"},
    {netsock::NET_ERR_LOOP, "WSAELOOP"},
    {netsock::NET_ERR_NAMETOOLONG, "WSAENAMETOOLONG"},
    {netsock::NET_ERR_HOSTDOWN, "WSAEHOSTDOWN"},
    {netsock::NET_ERR_HOSTUNREACH, "WSAEHOSTUNREACH"},
    {netsock::NET_ERR_SYSNOTREADY, "WSASYSNOTREADY"},
    {netsock::NET_ERR_VERNOTSUPPORTED, "WSAVERNOTSUPPORTED"},
    {netsock::NET_ERR_NOTINITIALISED, "WSANOTINITIALISED"},
    {netsock::NET_ERR_DISCON, "WSAEDISCON"},
    {netsock::NET_ERR_HOST_NOT_FOUND, "WSAHOST_NOT_FOUND"},
    {netsock::NET_ERR_TRY_AGAIN, "WSATRY_AGAIN"},
    {netsock::NET_ERR_NO_RECOVERY, "WSANO_RECOVERY"},
    {netsock::NET_ERR_NO_DATA, "WSANO_DATA"},
};

} // namespace

// The code is read once before the search, so each row is compared with the same value.
const char* NET_WinsockErrorName() {
    const int code = netsock::lastError();
    for (const errorName_t& entry : errorNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    // Any code without a row ends here, so this text can also stand for an error that the table
    // does not list.
    return "NO ERROR";
}
