/*
 * Declares a style set filled in code. Each Set overload stores a value under a name in the map
 * for its kind, and the lookups read those maps back through the ISlateStyle interface. Each kind
 * has its own map, so one name can hold both a brush and a colour. The content roots are plain
 * strings that the RootTo helpers join with a relative path, so a root must be set before paths
 * are built from it.
 */
#pragma once

#include "Styling/ISlateStyle.h"

/**
 * A style set built in code. Brushes given with Set are owned by the set. Content roots turn file names
 * into paths: RootToContentDir("ToolbarIcon40", ".png") is "<ContentRoot>/ToolbarIcon40.png".
 */
class FSlateStyleSet : public ISlateStyle
{
public:
	explicit FSlateStyleSet(const FName& InStyleSetName);
	virtual ~FSlateStyleSet() override;

	virtual const FName& GetStyleSetName() const override { return StyleSetName; }

	void SetContentRoot(const FString& InContentRootDir) { ContentRootDir = InContentRootDir; }
	void SetCoreContentRoot(const FString& InCoreContentRootDir) { CoreContentRootDir = InCoreContentRootDir; }
	const FString& GetContentRootDir() const { return ContentRootDir; }
	const FString& GetCoreContentRootDir() const { return CoreContentRootDir; }
	FString RootToContentDir(const FString& RelativePath, const TCHAR* Extension = nullptr) const;
	FString RootToCoreContentDir(const FString& RelativePath, const TCHAR* Extension = nullptr) const;

	/* The caller must not delete the brush after passing it here. */
	void Set(const FName PropertyName, FSlateBrush* InBrush);
	void Set(const FName PropertyName, const FSlateColor& InColor);
	void Set(const FName PropertyName, const FSlateFontInfo& InFont);
	void Set(const FName PropertyName, float InValue);
	void Set(const FName PropertyName, const FMargin& InMargin);
	/* The style is copied into a new shared object of its own derived type; TMap::Add replaces any
	   style already stored under the name, whatever its type. */
	template <typename WidgetStyleType>
		requires std::is_base_of_v<FSlateWidgetStyle, WidgetStyleType>
	void Set(const FName PropertyName, const WidgetStyleType& InStyle)
	{
		WidgetStyles.Add(PropertyName, MakeShared<WidgetStyleType>(InStyle));
	}

	/* Checks only the bare name, with no specifier, and only among brushes. */
	bool HasBrush(const FName PropertyName) const { return Brushes.Contains(PropertyName); }

	virtual const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual const FSlateBrush* GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FSlateBrush* const DefaultBrush = nullptr) const override;
	virtual FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual FSlateFontInfo GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual float GetFloat(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual FMargin GetMargin(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const override;
	virtual void GetResources(TArray<const FSlateBrush*>& OutResources) const override;
	virtual const FSlateWidgetStyle* GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName, const ANSICHAR* Specifier) const override;

	/** The empty brush returned for names the set does not know. */
	static const FSlateBrush* GetNoBrush();

private:
	FName StyleSetName;
	FString ContentRootDir;
	FString CoreContentRootDir;
	TMap<FName, TSharedPtr<FSlateBrush>> Brushes;
	TMap<FName, FSlateColor> Colors;
	TMap<FName, FSlateFontInfo> Fonts;
	TMap<FName, float> Floats;
	TMap<FName, FMargin> Margins;
	/* Held through the base type, so a lookup must match the stored style's GetTypeName against
	   the wanted type before GetWidgetStyle casts it. */
	TMap<FName, TSharedPtr<FSlateWidgetStyle>> WidgetStyles;
};
