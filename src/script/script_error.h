// Result codes of script evaluation and their texts.
#ifndef KLQ_SCRIPT_SCRIPT_ERROR_H
#define KLQ_SCRIPT_SCRIPT_ERROR_H

typedef enum ScriptError_t {
    SE_OK = 0,
    SE_UNKNOWN,
    SE_EVAL_FALSE,
    SE_OP_RETURN,

    // Limits.
    SE_SCRIPT_SIZE,
    SE_PUSH_SIZE,
    SE_OP_COUNT,
    SE_STACK_SIZE,
    SE_SIG_COUNT,
    SE_PUBKEY_COUNT,

    // Failed verify operations.
    SE_VERIFY,
    SE_EQUALVERIFY,
    SE_CHECKMULTISIGVERIFY,
    SE_CHECKSIGVERIFY,
    SE_NUMEQUALVERIFY,

    // Logical and format errors.
    SE_BAD_OPCODE,
    SE_DISABLED_OPCODE,
    SE_STACK_OPERATION,
    SE_ALTSTACK_OPERATION,
    SE_UNBALANCED_IF,

    // Encoding rules of the verification flags.
    SE_SIG_HASH_TYPE,
    SE_SIG_DER,
    SE_PUSH_NOT_MINIMAL,
    SE_SIG_NOT_PUSH_ONLY,
    SE_SIG_HIGH_S,
    SE_DUMMY_NOT_ZERO,
    SE_PUBKEY_TYPE,
    SE_UPGRADABLE_NOP,

    SE_ERROR_COUNT
} ScriptError;

// "unknown error" for SE_UNKNOWN and for every value without a text.
const char* ScriptErrorText(ScriptError error);

#endif // KLQ_SCRIPT_SCRIPT_ERROR_H
