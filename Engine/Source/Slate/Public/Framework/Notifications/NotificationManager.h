#pragma once

#include "Widgets/Notifications/SNotificationList.h"

/** Shows editor notifications. Headless, every notification is kept for inspection. */
class FSlateNotificationManager
{
public:
	static FSlateNotificationManager& Get();

	TSharedPtr<SNotificationItem> AddNotification(const FNotificationInfo& Info);
	/** Every notification added, oldest first, expired ones included. */
	const TArray<TSharedRef<SNotificationItem>>& GetAllNotifications() const { return Notifications; }
	/** Forgets every notification. */
	void ClearNotifications() { Notifications.Reset(); }
	/** Advances the notifications' clocks (called by the application's update). */
	void Tick(float DeltaTime);

private:
	TArray<TSharedRef<SNotificationItem>> Notifications;
};
