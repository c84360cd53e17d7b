// What the account client's units share among themselves.
#pragma once

#include <cstdint>

#include "net/msg/msgchannel.h"

struct AccountCliTemplateStore;

// The template store's life, with its context's.
AccountCliTemplateStore *AccountCliTemplateStoreCreate();
void AccountCliTemplateStoreDestroy(AccountCliTemplateStore *store);

extern const MsgRecvDef g_accountMsgRecvTable[];
