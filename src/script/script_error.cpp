// Texts of the script result codes.
#include "script/script_error.h"

// Maps a script result code to a fixed English text through one switch. Each text is a string
// literal, so the returned pointer stays valid for the life of the process and the caller must not
// free it. No state is kept, so threads may call it at the same time. Codes without a text of
// their own leave the switch and share the fallback at the end, so the result is never null.
const char* ScriptErrorText(ScriptError error)
{
    switch (error) {
    case SE_OK:
        return "No error";
    case SE_EVAL_FALSE:
        return "Script evaluated without error but finished with a false/empty top stack element";
    case SE_OP_RETURN:
        return "OP_RETURN was encountered";
    case SE_SCRIPT_SIZE:
        return "Script is too big";
    case SE_PUSH_SIZE:
        return "Push value size limit exceeded";
    case SE_OP_COUNT:
        return "Operation limit exceeded";
    case SE_STACK_SIZE:
        return "Stack size limit exceeded";
    case SE_SIG_COUNT:
        return "Signature count negative or greater than pubkey count";
    case SE_PUBKEY_COUNT:
        return "Pubkey count negative or limit exceeded";
    case SE_VERIFY:
        return "Script failed an OP_VERIFY operation";
    case SE_EQUALVERIFY:
        return "Script failed an OP_EQUALVERIFY operation";
    case SE_CHECKMULTISIGVERIFY:
        return "Script failed an OP_CHECKMULTISIGVERIFY operation";
    case SE_CHECKSIGVERIFY:
        return "Script failed an OP_CHECKSIGVERIFY operation";
    case SE_NUMEQUALVERIFY:
        return "Script failed an OP_NUMEQUALVERIFY operation";
    case SE_BAD_OPCODE:
        return "Opcode missing or not understood";
    case SE_DISABLED_OPCODE:
        return "Attempted to use a disabled opcode";
    case SE_STACK_OPERATION:
        return "Operation not valid with the current stack size";
    case SE_ALTSTACK_OPERATION:
        return "Operation not valid with the current altstack size";
    case SE_UNBALANCED_IF:
        return "Invalid OP_IF construction";
    case SE_SIG_HASH_TYPE:
        return "Signature hash type missing or not understood";
    case SE_SIG_DER:
        return "Non-canonical DER signature";
    case SE_PUSH_NOT_MINIMAL:
        return "Data push larger than necessary";
    case SE_SIG_NOT_PUSH_ONLY:
        return "Only non-push operators allowed in signatures";
    case SE_SIG_HIGH_S:
        return "Non-canonical signature: S value is unnecessarily high";
    case SE_DUMMY_NOT_ZERO:
        return "Dummy CHECKMULTISIG argument must be zero";
    case SE_PUBKEY_TYPE:
        return "Public key is neither compressed or uncompressed";
    case SE_UPGRADABLE_NOP:
        return "NOPx reserved for soft-fork upgrades";
    // SE_ERROR_COUNT closes the enum and stands for no outcome, so it shares the fallback. The
    // default label also catches an integer cast to the enum that equals no enumerator. Because of
    // that label, a compiler warning such as -Wswitch stays silent when a code is added to the
    // enum without a case here.
    case SE_UNKNOWN:
    case SE_ERROR_COUNT:
    default:
        break;
    }
    return "unknown error";
}
