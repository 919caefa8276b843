// Stand-ins for command handlers whose modules are not built yet. A stand-in
// keeps the command's row in the table working: its help is the bare command
// name, and a call fails with error -1 saying that the command is missing.
#ifndef KLQ_RPCSTANDIN_H
#define KLQ_RPCSTANDIN_H

#include <univalue.h>

#include <stdexcept>

#define KLQ_RPC_STANDIN(name)                                                                                          \
    UniValue name(const UniValue&, bool)                                                                               \
    {                                                                                                                  \
        throw std::runtime_error(#name "\n\nThis command is not available in this build.");                            \
    }

#endif // KLQ_RPCSTANDIN_H
