// The template store: named skill and equipment templates kept as files
// of template codes under the user's data folder.
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/acctcli_internal.h"

struct AccountCliTemplateStore {};

AccountCliTemplateStore *AccountCliTemplateStoreCreate() {
  return new AccountCliTemplateStore;
}

void AccountCliTemplateStoreDestroy(AccountCliTemplateStore *store) {
  delete store;
}
