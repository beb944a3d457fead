#pragma once

#include "Styling/SlateBrush.h"
#include "Widgets/SCompoundWidget.h"

/** What an editor notification shows and how long it stays. */
struct FNotificationInfo
{
	FNotificationInfo(const FText& InText)
		: Text(InText)
	{
	}

	TAttribute<FText> Text;
	TAttribute<FText> SubText;
	const FSlateBrush* Image = nullptr;
	float FadeInDuration = 0.5f;
	float FadeOutDuration = 2.0f;
	float ExpireDuration = 1.0f;
	bool bUseThrobber = true;
	bool bUseSuccessFailIcons = true;
	bool bUseLargeFont = true;
	/** Expires by itself after ExpireDuration; otherwise the owner ends it. */
	bool bFireAndForget = true;
	bool bAllowThrottleWhenFrameRateIsLow = true;
};

/** One notification on screen. */
class SNotificationItem : public SCompoundWidget
{
public:
	enum ECompletionState
	{
		CS_None,
		CS_Pending,
		CS_Success,
		CS_Fail,
	};

	SLATE_BEGIN_ARGS(SNotificationItem) {}
	SLATE_END_ARGS()

	void Construct(const FArguments&) {}

	const FNotificationInfo& GetInfo() const { return Info; }
	FText GetText() const { return Info.Text.Get(FText::GetEmpty()); }
	void SetText(const TAttribute<FText>& InText) { Info.Text = InText; }
	void SetSubText(const TAttribute<FText>& InSubText) { Info.SubText = InSubText; }
	void SetExpireDuration(float Duration) { Info.ExpireDuration = Duration; }
	void SetFadeOutDuration(float Duration) { Info.FadeOutDuration = Duration; }
	ECompletionState GetCompletionState() const { return CompletionState; }
	void SetCompletionState(ECompletionState State) { CompletionState = State; }
	/** Starts the fade-out after the expire time. */
	void ExpireAndFadeout() { bExpired = true; }
	void Fadeout() { bExpired = true; }
	bool IsExpired() const { return bExpired; }

	virtual FString GetReadableText() const override { return GetText().ToString(); }

	// Set by the notification manager.
	void SetInfo(const FNotificationInfo& InInfo) { Info = InInfo; }
	/** Time passes: a fire-and-forget item expires once its expire and fade-in times have passed. */
	void AdvanceTime(float DeltaTime);

private:
	FNotificationInfo Info = FNotificationInfo(FText::GetEmpty());
	ECompletionState CompletionState = CS_None;
	float Age = 0.0f;
	bool bExpired = false;
};
