/*
 * Declares a top-level Slate window that stores its title, client size, sizing rule and title-bar
 * button flags, holds one content widget in its child slot, and carries flags for shown, modal,
 * destroy-requested and attention-drawing state. Most setters only store a value. Settings fixed
 * at construction come from FArguments, whose defaults match the field initialisers.
 * FSlateApplication is a friend, so it can read and change the private state directly.
 */
#pragma once

#include "Widgets/SCompoundWidget.h"

enum class EWindowDrawAttentionRequestType : uint8
{
	UntilActivated,
	Stop,
};

struct FWindowDrawAttentionParameters
{
	/* Default-constructed parameters ask for attention until the window is activated. */
	FWindowDrawAttentionParameters() = default;
	explicit FWindowDrawAttentionParameters(EWindowDrawAttentionRequestType InRequestType)
		: RequestType(InRequestType)
	{
	}

	EWindowDrawAttentionRequestType RequestType = EWindowDrawAttentionRequestType::UntilActivated;
};

DECLARE_DELEGATE_OneParam(FOnWindowClosed, const TSharedRef<class SWindow>&);

/** A top-level window. Added to the application with FSlateApplication::AddWindow. */
class SWindow : public SCompoundWidget
{
public:
	/* The defaults are a zero client size, user sizing, maximize, minimize and close buttons all
	   on, and not topmost. */
	SLATE_BEGIN_ARGS(SWindow)
		: _ClientSize(FVector2D(0.0, 0.0))
		, _SizingRule(ESizingRule::UserSized)
		, _SupportsMaximize(true)
		, _SupportsMinimize(true)
		, _HasCloseButton(true)
		, _IsTopmostWindow(false)
		{
		}
		SLATE_ATTRIBUTE(FText, Title)
		SLATE_ARGUMENT(FVector2D, ClientSize)
		SLATE_ARGUMENT(ESizingRule, SizingRule)
		SLATE_ARGUMENT(bool, SupportsMaximize)
		SLATE_ARGUMENT(bool, SupportsMinimize)
		SLATE_ARGUMENT(bool, HasCloseButton)
		SLATE_ARGUMENT(bool, IsTopmostWindow)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/* An unset title attribute yields empty text. */
	FText GetTitle() const { return Title.Get(FText::GetEmpty()); }
	void SetTitle(const FText& InTitle) { Title = InTitle; }
	FVector2D GetClientSizeInScreen() const { return ClientSize; }
	/* Only stores the new size; nothing in this method pushes it to a native window. */
	void Resize(FVector2D NewClientSize) { ClientSize = NewClientSize; }
	ESizingRule GetSizingRule() const { return SizingRule; }
	bool HasMaximizeBox() const { return bSupportsMaximize; }
	bool HasMinimizeBox() const { return bSupportsMinimize; }
	bool HasCloseBox() const { return bHasCloseButton; }

	/* Replaces whatever widget the child slot held. */
	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }
	TSharedRef<const SWidget> GetContent() const { return ChildSlot.GetWidget(); }

	/** Asks the application to destroy the window on its next update. */
	void RequestDestroyWindow();
	bool IsDestroyRequested() const { return bDestroyRequested; }
	void BringToFront(bool bForce = false);
	void ShowWindow() { bIsShown = true; }
	bool IsVisible() const { return bIsShown; }
	bool IsModalWindow() const { return bIsModal; }
	void DrawAttention(const FWindowDrawAttentionParameters& Parameters);
	/** A request to draw attention is pending (cleared when the window is brought to the front). */
	bool IsDrawingAttention() const { return bDrawingAttention; }

	/* The parent is held weakly, so this returns null when no parent was set or once the parent
	   window has been destroyed. */
	TSharedPtr<SWindow> GetParentWindow() const { return ParentWindow.Pin(); }

	void SetOnWindowClosed(const FOnWindowClosed& InDelegate) { OnWindowClosed = InDelegate; }

private:
	/* bIsModal, ParentWindow, bDestroyRequested and bDrawingAttention have no inline setter in
	   this class, so they change only through member functions defined elsewhere or through this
	   friend. */
	friend class FSlateApplication;

	TAttribute<FText> Title;
	FVector2D ClientSize;
	ESizingRule SizingRule = ESizingRule::UserSized;
	bool bSupportsMaximize = true;
	bool bSupportsMinimize = true;
	bool bHasCloseButton = true;
	/* A window starts hidden; ShowWindow sets this flag and no method in the class clears it. */
	bool bIsShown = false;
	bool bIsModal = false;
	bool bDestroyRequested = false;
	bool bDrawingAttention = false;
	TWeakPtr<SWindow> ParentWindow;
	FOnWindowClosed OnWindowClosed;
};
