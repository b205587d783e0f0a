#pragma once
// The one helper through which the controller makes its connections: typed, and each
// attempt recorded with the signatures it stands for.

#include "manager.h"

template <typename Sender, typename Signal, typename Receiver, typename Slot>
void Manager::_wire(const char *senderName, Sender *sender, Signal signal, const char *signalSignature,
                    const char *receiverName, Receiver *receiver, Slot slot, const char *slotSignature)
{
    const bool made = bool(QObject::connect(sender, signal, receiver, slot));
    _record(senderName, sender, signalSignature, receiverName, receiver, slotSignature, made);
}
