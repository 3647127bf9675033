/*
 * Answers access requests and lists people from a state shared with answers still queued, so a
 * posted answer resolves even after the book is gone. Only a status that is still not determined
 * changes, and it takes the answer the test set up.
 */
#include "platform/ui/standins/FakeAddressBook.h"

#include "platform/foundation/Scheduler.h"

namespace platform {

void FakeAddressBook::requestAccess(AccessHandler handler) {
    ++state_->accessRequests;
    // The user's answer arrives later, as a system prompt's would.
    Scheduler::main().post([state = state_, handler = std::move(handler)] {
        if (state->status == AddressBookAuthorizationStatus::NotDetermined) {
            state->status = state->userGrants ? AddressBookAuthorizationStatus::Authorized
                                              : AddressBookAuthorizationStatus::Denied;
        }
        if (handler) {
            handler(state->status == AddressBookAuthorizationStatus::Authorized);
        }
    });
}

AddressBook::People FakeAddressBook::people() const {
    if (state_->status != AddressBookAuthorizationStatus::Authorized) {
        // Without authorization the list is empty, but the people set stay stored for when access
        // is granted.
        return std::make_shared<const std::vector<AddressBookPerson>>();
    }
    return state_->people;
}

}  // namespace platform
