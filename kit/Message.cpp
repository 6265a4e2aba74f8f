/*
 * A message starts with the given what code, or zero without one.
 */
#include <Message.h>

BMessage::BMessage() : what(0)
{
}

BMessage::BMessage(uint32 command) : what(command)
{
}

BMessage::~BMessage()
{
}
