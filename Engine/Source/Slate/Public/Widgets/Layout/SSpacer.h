/*
 * Spacer widget that holds a size attribute, zero by default, which can be bound to a getter.
 */
#pragma once

#include "Widgets/DeclarativeSyntaxSupport.h"

/** Empty space of a size. */
class SSpacer : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SSpacer) : _Size(FVector2D(0.0, 0.0)) {}
		SLATE_ATTRIBUTE(FVector2D, Size)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { Size = InArgs._Size; }
	FVector2D GetSize() const { return Size.Get(); }

private:
	TAttribute<FVector2D> Size;
};
